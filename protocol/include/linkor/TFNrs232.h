// TFNrs232: drive frames over a serial port (RS-232 or a USB serial adapter), with the serial
// link's handshake: the drive may answer a command with ACK (0x06) before its answer frame, or
// with NAK (0x15) while busy, upon which the transport polls with ENQ (0x05).
//
// Port names: "COMn" is the n-th serial port of the system (/dev/ttyS(n-1) on Linux); a name
// that contains '/' is a device path opened as it is (/dev/ttyUSB0, /dev/pts/5). Port numbers
// 1..255 stand for "COMn". The port is opened exclusively; closing restores its old settings.
//
// Timeouts, in seconds. The read timeout is the drive's patience per byte: the first byte of an
// answer (or a handshake byte) must come within it, and so must every further byte of the frame
// after the one before, so a long answer that keeps coming is never cut off however long it
// takes, and a drive that falls silent for longer than the timeout is. Raw reads (ReadData) keep
// the serial driver's meaning: a read of n bytes ends when no byte arrived for the timeout after
// the previous one, or when the timeout plus n times the per-byte time (19200 / baud ms, 0 above
// 19200 bit/s) has passed since the read began. A write ends after the write timeout plus n
// times the per-byte time. A timeout of 0 counts as 1 s (the drive never answers instantly, and
// no read waits for ever).
//
// Results are the error codes of linkor/errors.h, also kept in the object (GetErrCode); the
// extended code is always 0. One thread at a time. No memory is allocated per exchange.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "linkor/TLinkTransport.h"
#include "quillet/types.h"

namespace linkor::platform {
class SerialPort;
}

class TFNrs232 : public TLinkTransport {
public:
    // Stores the settings; when `openPerExchange` is 0 and a port is named, opens it and applies
    // the line settings (the result is in GetErrCode).
    TFNrs232(uchar port, ulong32 baud, uchar readTimeout, uchar writeTimeout, int openPerExchange,
             int dtrEnable);
    TFNrs232(std::string_view portName, ulong32 baud, uchar readTimeout, uchar writeTimeout,
             int openPerExchange, int dtrEnable);
    ~TFNrs232() override;
    TFNrs232(const TFNrs232&) = delete;
    TFNrs232& operator=(const TFNrs232&) = delete;

    // Opens the port (257 when it cannot be opened: absent, in use, no rights) and discards
    // both buffers. Does not apply line settings.
    short OpenPort();
    // Discards both buffers, restores the old settings and closes; 0 also when it was not open.
    int ClosePort();
    // OpenPort, then SetComParam with the stored baud rate and timeouts.
    short OpnPort();
    int ClsPort() { return ClosePort(); }
    bool IsOpen() const;

    // The port to open next time: a number 1..255 ("COMn", 0 = none) or a port name.
    void SetPortNum(uchar port);
    void SetPortName(std::string_view portName);
    // The number of a "COMn" port, 0 for a device path.
    uchar GetPortNum() const { return portNum_; }
    // The device that is opened ("" when no port is named).
    const std::string& GetDevicePath() const { return devicePath_; }
    // The device of a port name or number; "" for a name that is neither "COMn" (n 1..255) nor
    // a path, and for the number 0.
    static std::string DevicePathOf(std::string_view portName);
    static std::string DevicePathOf(uchar port);

    // Applies raw 8N1 at `baud`, no flow control, DTR by the DTR-enable setting, and the
    // timeouts of `readTimeout` / `writeTimeout` (the stored values are not changed); 259 on
    // failure (also when the port is closed or the rate is not supported).
    short SetComParam(ulong32 baud, uchar readTimeout, uchar writeTimeout);
    // SetComParam(baud, stored timeouts); true on success; the stored baud rate is not changed.
    bool SetRate(ulong32 baud) override;

    short CommandExec(uchar readTimeout, uchar writeTimeout, uchar& code, ushort& len,
                      std::span<const uchar> frame, std::span<uchar> answer) override;
    short CommandSend(uchar timeoutSel, std::span<const uchar> frame) override;
    short AnswRead(uchar timeoutSel, uchar& code, ushort& len, std::span<uchar> answer) override;

    // Raw read of exactly `len` bytes into `buf` (which holds at least `len` bytes); a nonzero
    // `timeoutMs` replaces every timeout by that many milliseconds. 525 when fewer bytes came.
    short ReadData(uchar timeoutMs, uchar* buf, ushort len);
    // Raw write of `len` bytes after discarding both buffers; 513 on a short write.
    short WriteData(uchar spare, const uchar* buf, ushort len);

    // DTR, inverted as the adapters expect it: on != 0 switches DTR off, on == 0 switches it on.
    // Returns nonzero on success.
    int SetDTR(int on) override;
    // 1 when DSR is off (or cannot be read), 0 when it is on.
    int GetDSR() override;

    uchar GetReadTimeout() const { return readTimeout_; }
    uchar GetWriteTimeout() const { return writeTimeout_; }
    ulong32 GetBaudRate() const { return baud_; }

private:
    short Prepare(bool applyTimeouts, uchar readTimeout, uchar writeTimeout);
    short Finish();
    bool ApplyTimeouts(uchar readTimeout, uchar writeTimeout);
    short ReadFrameRest(std::span<uchar> answer, uchar& code, ushort& len);
    // Reads exactly `n` bytes, giving each the read timeout of the exchange; false on silence.
    bool ReadEachByteInTime(uchar* buf, std::size_t n);

    std::unique_ptr<linkor::platform::SerialPort> port_;
    std::string devicePath_;
    uchar portNum_ = 0;
    uchar readTimeout_;
    uchar writeTimeout_;
    ulong32 baud_;
    bool openPerExchange_;
    bool dtrEnable_;
    ulong32 byteTimeoutMs_ = 1000;  // the read timeout last applied, for each byte of a frame
};
