// The drive link of `test --demo` without a serial port: drive frames over the host's end of a
// virtual drive served in memory (fnemu/memory_port.h), with the serial link's handshake (ACK
// before an answer, NAK while busy, then ENQ to ask for it) and its timeouts, so the test runs
// exactly as over a port.
#pragma once

#include <span>

#include "fnemu/memory_port.h"
#include "linkor/TLinkTransport.h"

namespace tavrel::cli {

class MemoryLink final : public TLinkTransport {
public:
    // `port` must outlive the link. `readTimeout`: seconds each answer byte may take (0: 1 s).
    MemoryLink(fnemu::MemoryPort& port, uchar readTimeout);

    short CommandExec(uchar readTimeout, uchar writeTimeout, uchar& code, ushort& len,
                      std::span<const uchar> frame, std::span<uchar> answer) override;
    short CommandSend(uchar timeoutSel, std::span<const uchar> frame) override;
    short AnswRead(uchar timeoutSel, uchar& code, ushort& len, std::span<uchar> answer) override;

private:
    bool ReadEachByteInTime(uchar* buf, std::size_t n, uchar timeout);
    // After the start byte in answer[0]: the length, code, data and CRC.
    short ReadFrameRest(std::span<uchar> answer, uchar& code, ushort& len, uchar timeout);
    short Fail(ushort code) { return static_cast<short>(errCode_ = code); }

    fnemu::MemoryPort& port_;
    uchar readTimeout_;
};

}  // namespace tavrel::cli
