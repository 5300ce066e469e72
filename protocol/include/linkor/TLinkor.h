// TLinkor: the one object through which the rest of the system talks to a fiscal drive.
//
// It owns one transport chosen by FNOpts::IntfKind and one TMistrel holding the error state of
// the last operation. Commands are built in a fixed 16384-byte command buffer:
//     CommandBegin(0x04, code); AddParam(...) per request field; CommandFinish();
// then CommandExec sends the frame, receives the answer into the fixed 30720-byte answer buffer
// and checks it; AnswerBegin and GetParam per answer field decode the answer.
//
// Frame (command and answer alike, little-endian): 04, LEN (16 bit, bytes of code and data),
// code, data, CRC-16/CCITT-FALSE over LEN, code and data, stored low byte first.
//
// Results of type short are error codes (linkor/errors.h): 0 = success, 0x301..0x37F = the
// drive's answer code + 0x300. Nothing is thrown. No memory is allocated per exchange.
//
// Thread safety: one exchange at a time per object; callers never build two commands on one
// object at once. Different objects may be used from different threads.
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linkor/FNOpts.h"
#include "linkor/TLinkTransport.h"
#include "linkor/commands.h"
#include "linkor/errors.h"
#include "mistrel/TMistrel.h"
#include "quillet/types.h"

class TFNrs232;

class TLinkor {
public:
    // ---- Life and options --------------------------------------------------------------------

    // Copies the options and creates the transport that IntfKind selects. Never fails: the
    // result of opening the port is in GetMistrel(). A null `opts` counts as zero-filled options
    // (no transport). `portName` ("COMn" or a device path), when not empty, names the serial
    // port instead of FNOpts::PortNum.
    TLinkor(WindowHandle parent, const FNOpts* opts, ulong32 lang, std::string_view portName = {});
    // Uses `transport` for every interface kind that routes to the serial link (kinds 1, 3);
    // for tests and for links of the caller's own.
    TLinkor(WindowHandle parent, const FNOpts* opts, ulong32 lang,
            std::unique_ptr<TLinkTransport> transport);
    ~TLinkor();
    TLinkor(const TLinkor&) = delete;
    TLinkor& operator=(const TLinkor&) = delete;

    // Copies the options (with the current IntfKind) to `out` and returns `out`.
    FNOpts* GetOpts(FNOpts* out) const;
    // The first request byte of the memory-statistics commands: FNOpts::ServiceByte, or
    // linkor::kDefaultServiceByte when that is 0.
    uchar GetServiceByte() const;
    // Later calls are routed by the new kind; no transport is created or destroyed.
    void SetActiveInterface(uchar kind) { opts_.IntfKind = kind; }
    uchar GetActiveInterface() const { return opts_.IntfKind; }
    ulong32 GetLang() const { return lang_; }
    void SetParentWnd(WindowHandle wnd);
    void SetMonitoring(int /*on*/) {}

    // ---- Command building --------------------------------------------------------------------

    // Starts a new frame: clears the command buffer, byte 0 := start, byte 3 := code, command
    // length := 6, write cursor := 4. start = 0 asks the transport to send no frame and only
    // collect the pending answer. Returns 0.
    int CommandBegin(uchar start, uchar code);
    // Copies a ready-made frame into the command buffer (command code unchanged, write cursor at
    // the start). False, nothing copied, when it is longer than the command buffer.
    bool SetCommandBlock(const uchar* frame, ushort len);
    // Writes the length field and the CRC of the frame built so far.
    void CommandFinish();
    // Exclusive-or of bytes 1 .. len - 2 of `buf`.
    static ushort CalcCS(const uchar* buf, ushort len);

    const uchar* GetCommandBlock() const { return command_; }
    ushort GetCommandLen() const { return commandLen_; }
    uchar GetCommandCode() const { return commandCode_; }

    // ---- Request fields (by parameter type code) ---------------------------------------------

    // Appends one field at the write cursor by its type code (SetParam of the same value kind)
    // and advances the cursor and command length by `len` as it stands afterwards, also when the
    // type code is unknown (false). A field that would not fit the command buffer (with room for
    // the CRC) is refused: false, nothing written, nothing advanced, len := 0.
    bool AddParam(uchar type, ushort& len, const uchar* bytes);
    bool AddParam(uchar type, ushort& len, const char* text);
    bool AddParam(uchar type, ushort& len, std::uint64_t value);
    bool AddParam(uchar type, ushort& len, double value);
    bool AddParam(uchar type, ushort& len, TDateTime value);
    // Any other integer goes to the 64-bit form.
    template <std::integral T>
    bool AddParam(uchar type, ushort& len, T value) {
        return AddParam(type, len, static_cast<std::uint64_t>(value));
    }

    // Writes one field at dst by the type code table. `len` in: the field width; out: the width
    // written. False without writing for a type code the overload does not know (len unchanged),
    // and for a field (or a requested length) longer than dst (len := 0). Texts are UTF-8 and go
    // to the wire in code page 866.
    static bool SetParam(std::span<uchar> dst, uchar type, ushort& len, const uchar* src);
    static bool SetParam(std::span<uchar> dst, uchar type, ushort& len, const char* text);
    static bool SetParam(std::span<uchar> dst, uchar type, ushort& len, std::uint64_t value);
    static bool SetParam(std::span<uchar> dst, uchar type, ushort& len, double value);
    static bool SetParam(std::span<uchar> dst, uchar type, ushort& len, TDateTime value);

    // Overwrites an integer field `offset` bytes from the frame start (0 = the start byte) with
    // the integer encodings (not 30, 46, 47, 59); cursor and command length unchanged. False,
    // nothing written, for those codes and for a field that would leave the command buffer.
    bool EdtParam(ushort offset, uchar type, ushort& len, std::uint64_t value);

    // The input warning (which != 0, an out-of-range request value) or the output warning
    // (which == 0, an unusable answer value), through the prompt callback (quillet/prompt.h).
    static void DataChWarning(short which);

    // ---- Exchange ----------------------------------------------------------------------------

    // Sends the command frame, receives the answer and checks it. Timeouts in seconds, 0 = the
    // transport default. Returns the error code: transport failures, 518 for a CRC mismatch (the
    // computed CRC in ErrorObj.CalcCrc), 0x300 + answer code for a drive failure (0x340 with
    // ErrorObj.SubCode for codes with bit 6 set). The whole answer frame stays in the answer
    // buffer also when the drive reports a failure.
    short CommandExec(uchar readTimeout = 0, uchar writeTimeout = 0);
    // Sends the command frame only.
    short CommandSend(uchar timeoutSel = 0);
    // Receives and checks an answer frame only (codes with bit 6 set give 0x300 + (code & 0x4F)).
    short AnswRead(uchar timeoutSel = 0);

    // ---- Answer access -----------------------------------------------------------------------

    // Puts the answer read cursor on the first data byte (offset 4).
    void AnswerBegin() { answerCursor_ = answer_ + 4; }
    // Writes the length field and CRC of a frame the caller placed in the answer buffer, using
    // the current answer length (for tests and replayed answers).
    void AnswerFinish();
    // Sets the answer length of a frame the caller placed in the answer buffer (at most the
    // buffer size).
    void SetAnswerLen(ushort len);
    uchar* GetAnswerBlock() { return answer_; }
    const uchar* GetAnswerBlock() const { return answer_; }
    ushort GetAnswerLen() const { return answerLen_; }
    uchar GetAnswerCode() const { return answerCode_; }
    // Bytes of the answer left at the read cursor, before the CRC.
    std::size_t GetAnswerRest() const;

    // ---- Answer fields -----------------------------------------------------------------------
    // Each reads the field at the answer cursor by its type code (quillet/params.h) and
    // advances the cursor. On a decoding failure 519 becomes the error code and the result is
    // false; on success the error state is untouched. `capacity` is the size of the caller's
    // output buffer: a field that does not fit is refused (519).

    // Raw bytes (codes 1, 8, 15, 24, 40, 50, 56, 58, 64, 97); a null *out is allocated with
    // new[] for the caller to release with delete[] (`capacity` is then ignored).
    bool GetParam(uchar** out, std::size_t capacity, uchar* conv, uchar type, ushort& len,
                  int radix = 10);
    // Display text of any field (numbers in `radix`); texts converted to UTF-8 when *conv != 0.
    bool GetParam(char* out, std::size_t capacity, uchar* conv, uchar type, ushort& len,
                  int radix = 10);
    bool GetParam(double& out, uchar type, ushort& len);
    bool GetParam(TDateTime& out, uchar type);
    bool GetParam(ulong32& out, uchar type);
    bool GetParam(std::uint64_t& out, uchar type);
    // The text reader applied to the command frame at the write cursor (which it advances).
    bool GetCmdParam(char* out, std::size_t capacity, uchar* conv, uchar type, ushort& len,
                     int radix = 10);

    // ---- Errors ------------------------------------------------------------------------------

    short GetMistrel() const { return static_cast<short>(ErrorObj.ErrCode); }
    std::string GetMistrelText() const { return ErrorObj.GetErrName(); }
    short GetMistrelEx() const { return static_cast<short>(ErrorObj.ExCode); }
    std::string GetMistrelExText() const { return ErrorObj.GetErrExName(); }

    // The error state of the last exchange, failed GetParam or routed adapter operation.
    TMistrel ErrorObj;

    // ---- Transport and adapter control (routed by IntfKind) ----------------------------------

    // The serial transport for kind 1, else null.
    TFNrs232* GetFNrs232();
    // The serial port number for kinds 1 and 3, else 0.
    uchar GetId();
    void SetPortNum(uchar port);
    short OpenPort();  // serial: TFNrs232::OpnPort; other kinds 0
    void ClosePort();
    bool SetComParam(ulong32 baud, uchar readTimeout, uchar writeTimeout);
    bool SetCOMRate(ulong32 baud);
    void SetDTR(int on);
    int GetDSR();
    void GetDevList(std::vector<std::string>* list);
    void FTDI_Reset();
    int IsReady(uchar& failed);
    int SetPin1(bool on);
    short SelIntf();
    short PowerON();
    short PowerOFF();
    short MasterWrite(std::span<const uchar> data);
    short MasterRead(std::span<uchar> out);
    short MasterStop() { return linkor::err::kNoCapability; }
    short MasterSCL(bool) { return linkor::err::kNoCapability; }
    short MasterSDA(bool) { return linkor::err::kNoCapability; }
    uchar ReadLPTByte(uchar) { return 0xFF; }
    uchar WriteLPTByte(uchar, uchar) { return 0xFF; }

    // ---- Command set (declared in the command-set files) ----
    // Rules common to every command method: linkor/commands.h. "T" arguments are milliseconds.

    // Status and identification (commands_status.cpp). Text outputs: linkor/commands.h (a
    // field of n characters fits Cp866Utf8Capacity(n) bytes).
    short DOKAR_30(ulong32 T, uchar* phase, uchar* curDoc, uchar* docData, uchar* shiftState,
                   uchar* warnings, TDateTime* dateTime, std::span<char> fnNumber,
                   ulong32* docNumber);
    short DOKAR_31(ulong32 T, std::span<char> fnNumber);
    short DOKAR_32(TDateTime* validTo, uchar* regsLeft, uchar* regsDone);
    short DOKAR_33(std::span<char> version, uchar* firmwareKind);
    short GetSoftVersion(std::span<char> version);
    short DOKAR_3A(uchar* ffdCurrent, uchar* ffdDrive);
    short DOKAR_3F(char* text);  // 65 bytes, code page 866 as the drive sends it
    short DOKAR_6C(std::span<char> version, uchar* first, uchar* second);
    // Sends the 32 bytes at `data`; every answer byte into `out`, *outLen := their number.
    short DOKAR_68(const uchar* data, std::span<uchar> out, ushort* outLen);
    short DOKAR_10(uchar* first, ushort* second, ushort* third);
    short DOKAR_71(uchar* first, ushort* second, ushort* third);
    short DOKAR_79(std::span<char> fnNumber);
    short DOKAR_7A(ulong32* docNumber, ulong32* second);
    short DOKAR_7B(ushort* shiftNumber, uchar* shiftState);
    short DOKAR_7E(TDateTime* dateTime, std::span<char> inn, std::span<char> ofdInn,
                   std::span<char> regNumber);
    short DOKAR_6F(ulong32* first, ulong32* second, ulong32* third, ulong32* fourth);
    // buf is filled with *len bytes 0xFF first; up to *len answer bytes, *len := their number.
    short DOKAR_35(uchar* buf, ushort* len);
    // Every answer byte into buf; *len (when given) := their number.
    short DOKAR_70(std::span<uchar> buf, ushort* len = nullptr);
    short DOKAR_65(TDateTime t);
    short DOKAR_66(TDateTime* t);
    bool FNReset();

    // Fiscal documents (commands_documents.cpp). `record` receives a new record, or null when the
    // document type has none; it is left alone when the exchange fails or parse is false.
    short DOKAR_40(ulong32 docNum, uchar* formatVer, RepPtr* record, bool parse);
    short DOKAR_50(ulong32 docNum, uchar* formatVer, RepPtr* record, uchar* storage, bool parse);
    short DOKAR_41(ulong32 docNum, Rep_Confirmation* out, bool parse);
    short DOKAR_43(uchar regNum, uchar* formatVer, TDateTime* dateTime, std::span<char> inn,
                   std::span<char> kkmNum, uchar* nalogSign, uchar* mode, uchar* modeExt,
                   std::span<char> innOfd, ulong32* reason, ulong32* docNum, ulong32* fp);
    // The value of tag `tag` of registration regNum (0 = the last): as text, or as the whole TLV
    // (tag, length, value) with *len (when given) := its size. Tag 0xFFFF, and the form without
    // an output, only start the TLV reading that DOKAR_47 continues.
    short DOKAR_44(uchar regNum, ushort tag, std::span<char> text);
    short DOKAR_44(uchar regNum, ushort tag, std::span<uchar> bytes, ushort* len = nullptr);
    short DOKAR_44(uchar regNum, ushort tag);
    short DOKAR_45(ulong32 docNum, ushort* docType, ushort* docLen);
    // One TLV; at most *len bytes of it into dst, *len := the number copied.
    short DOKAR_46(uchar* dst, ushort* len);
    // One TLV into dst, *len := its size.
    short DOKAR_47(std::span<uchar> dst, ushort* len);
    // The document's TLV data: *len bytes (0 = all) into *data, *len := the number read.
    short DOKAR_48(ulong32 docNum, std::vector<uchar>* data, ushort* len);
    short DOKAR_49(uchar kind, ulong32 value, ushort* out);
    short DOKAR_4A(ushort first, ushort second, std::span<uchar> data, ushort* len);
    // head: 32 bytes; tail: 10 bytes.
    short DOKAR_4A(ushort first, ushort second, uchar* head, std::span<uchar> tlv, ushort* valueLen,
                   uchar* tail);
    short DOKAR_4B();

    // Operator exchange and notifications (commands_operator.cpp).
    short DOKAR_20(uchar* exchangeState, uchar* readState, ushort* messageCount,
                   ulong32* firstDocNum, TDateTime* firstDocTime);
    short DOKAR_21(uchar action);
    short DOKAR_22(ushort* length);
    short DOKAR_23(ushort offset, ushort count, std::span<uchar> out, ushort* len = nullptr);
    // block15: 15 bytes.
    short DOKAR_23(ushort offset, ushort count, uchar* kind, ulong32* first, ulong32* second,
                   ulong32* third, uchar* block15, std::span<uchar> tlv, ushort* tlvLen,
                   ulong32* fourth);
    short DOKAR_24();
    short DOKAR_25();
    short DOKAR_26(const uchar* data, ushort len, uchar* codeOnError, uchar* codeOnSuccess,
                   std::span<uchar> tlv, ushort* tlvLen);
    // block8: 8 bytes; block10a, block10b: 10 bytes; body: bodyLen bytes.
    short DOKAR_26(ushort f1, uchar f2, uchar f3, uchar f4, uchar f5, uchar f6, const uchar* block8,
                   ulong32 f7, const uchar* block10a, ushort f8, const uchar* body,
                   const uchar* block10b, ushort bodyLen, uchar* codeOnError, uchar* codeOnSuccess,
                   std::span<uchar> tlv, ushort* tlvLen);
    short DOKAR_BA(uchar* state, ushort* count, ulong32* firstNum, TDateTime* firstTime,
                   uchar* flag);
    short DOKAR_BB(ushort* length);
    short DOKAR_BC(ushort offset, ushort count, std::span<uchar> out, ushort* len = nullptr);
    short DOKAR_BD();
    short DOKAR_BЕ();  // the last letter is the Cyrillic IE (U+0415)
    short DOKAR_BF(const uchar* data, ushort len, uchar* out, ushort& outLen);
    short DOKAR_B5(uchar* out, ushort& outLen);
    short DOKAR_B6(const uchar* data, ushort len, uchar* out, ushort& outLen);
    short DOKAR_D0(TDateTime from, uchar* out, ushort* outLen);
    // Hands a marking receipt of *len bytes to the drive. Returns a status, not an error code:
    // 0 accepted; 32 refused (text := the reason, for the reasons the drive names); 35 rejected
    // (*first, *textLen and text from the drive); 36 the drive returns bytes (into data, at most
    // *len, *len := their number; text := their hex dump); 2 wrong state; 1 any other failure
    // (text := the error name). *first := 0 first. text is cut to its size.
    short DOKAR_D1(uchar* data, ushort* len, ushort* first, ushort* textLen, std::span<char> text);
    short DOKAR_D3(uchar kind, ushort* countA, ulong32* sizeA, ushort* countB, ulong32* sizeB);
    short DOKAR_D4(uchar kind, ushort* count, ulong32* size);
    short DOKAR_D5(ushort offset, ushort count, std::span<uchar> out, ushort* len = nullptr);
    short DOKAR_D6_Stat(ulong32* size, ushort* count);
    short DOKAR_D6_Del(ulong32 size, ushort count);

    // Service, memory and data blocks (commands_service.cpp).
    short DOKAR_AB(ulong32 baud);
    short DOKAR_GetSatrtPages(ulong32* first, ulong32* second, ulong32* third, ulong32* fourth,
                              ulong32* fifth);
    short DOKAR_GetConstLastPage(ulong32* lastPage);
    short DOKAR_GetConstFreePages(ulong32* freePages);
    short DOKAR_GetOFDFreePages(ulong32* freePages);
    // buf is filled with len bytes 0xFF first, then receives up to len page bytes.
    short DOKAR_63(uchar* buf, ushort len, ulong32 address);
    short DOKAR_A6(uchar* buf, ushort len, ulong32 address);
    short DOKAR_83(uchar* buf, ushort len, ulong32 address);
    // buf is filled with *len bytes 0xFF first; *len := the number of area bytes read.
    short DOKAR_6D(ulong32* address, ushort* shortAddr, uchar* buf, ushort* len);
    short DOKAR_6E(ulong32* address, uchar* buf, ushort* len);
    short DOKAR_67(uchar* buf);  // 16 bytes
    short DOKAR_69(uchar mode, uchar* out);
    short DOKAR_6A(int withZero, uchar* out, std::span<uchar> buf, ushort* len);
    short DOKAR_60(uchar mode, uchar* out);
    // Step 0: *len := the total length. Step 1: the block of *len bytes at offset into out,
    // *len := the number received. Steps 2, 3: no data. Other steps send nothing.
    short DOKAR_28(ulong32 T, uchar step, ushort offset, uchar* out, ushort* len);
    short DOKAR_54(ulong32 T, uchar step, ushort offset, uchar* out, ushort* len);
    short DOKAR_57(ulong32 T, uchar step, uchar selector, ushort offset, uchar* out, ushort* len);
    short DOKAR_51(ulong32 T, uchar* out);
    short DOKAR_52(ulong32 T, uchar step, const uchar* data, ushort len);
    short DOKAR_53(ulong32 T, uchar step, const uchar* data, ushort len);
    short DOKAR_55(ulong32 T, uchar step, const uchar* data, ushort len);
    // 8 bytes of first (when given), then 8 bytes of second.
    short DOKAR_56(ulong32 T, const uchar* second, const uchar* first);
    // ---- end of command set ----

private:
    // The transport that the current interface kind routes exchanges to, or null.
    TLinkTransport* Route() const;
    // Around every transport call: BeginExchange clears the last exchange's state (and the
    // answer buffer when one is expected), sets the busy flag and returns the routed transport;
    // EndExchange takes its codes (or reports kNoTransport) and clears the flag.
    TLinkTransport* BeginExchange(bool expectAnswer);
    void EndExchange(const TLinkTransport* t);
    // Copies a transport's error and extended code into the error state.
    void TakeCodes(const TLinkTransport& t);
    // Steps of the exchange after the transport call: length cut, CRC test.
    bool CheckAnswerCrc();
    void CreateTransport(std::string_view portName);
    template <class V>
    bool AppendField(uchar type, ushort& len, V value);
    // A reader's result: 0 = true; otherwise it becomes the error code and the result is false.
    bool ReadResult(int rc);

    FNOpts opts_{};
    ulong32 lang_;
    WindowHandle parent_;
    std::unique_ptr<TFNrs232> serial_;
    std::unique_ptr<TLinkTransport> external_;  // a caller's link for kinds 1 and 3
    std::unique_ptr<TLinkTransport> ftdiI2c_;   // kind 5 (and 55 for device listing)
    std::unique_ptr<TLinkTransport> ftdiUart_;  // kind 21
    std::atomic<int> busy_{0};                  // set while a frame is on the wire

    uchar command_[linkor::frame::kCommandBufSize]{};
    uchar* commandCursor_ = command_;
    ushort commandLen_ = 0;
    uchar commandCode_ = 0xFF;

    uchar answer_[linkor::frame::kAnswerBufSize]{};
    uchar* answerCursor_ = answer_;
    ushort answerLen_ = 0;
    uchar answerCode_ = 0;
};
