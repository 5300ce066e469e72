// The one order of every command method: CommandBegin(0x04, code), the request fields,
// CommandFinish, CommandExec with the method's timeouts, and, when the exchange succeeded,
// AnswerBegin and the answer fields in order. The command families describe their commands as
// data for Run(): a code, two timeouts, a list of request fields and a decoder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "linkor/TLinkor.h"

namespace linkor::cmd {

// Parameter type codes of the fields the command set uses.
namespace pt {
inline constexpr uchar kText = 1;
inline constexpr uchar kAmount = 11;
inline constexpr uchar kTlv = 15;
inline constexpr uchar kDate = 26;
inline constexpr uchar kByte = 32;
inline constexpr uchar kWord = 33;
inline constexpr uchar kWordBE = 34;
inline constexpr uchar kUInt24BE = 48;
inline constexpr uchar kDword = 49;
inline constexpr uchar kBytes = 50;
inline constexpr uchar kFNDateTime = 51;
inline constexpr uchar kBlock = 55;
inline constexpr uchar kStamp = 57;
}  // namespace pt

// A timeout argument in milliseconds as CommandExec's seconds.
inline uchar Seconds(ulong32 ms) {
    return static_cast<uchar>(std::min<ulong32>(ms / 1000, 255));
}

// One command: its code and CommandExec's read and write timeouts in seconds.
struct Cmd {
    uchar code;
    uchar readTimeout;
    uchar writeTimeout;
};

// One request field, appended with AddParam by its type code.
struct Req {
    enum class Kind : uchar { Int, Bytes, Date };
    Kind kind;
    uchar type;
    ushort len;
    std::uint64_t value = 0;
    const uchar* bytes = nullptr;
    TDateTime date{};
};
inline Req Byte(std::uint64_t v) {
    return {Req::Kind::Int, pt::kByte, 1, v};
}
inline Req Word(std::uint64_t v) {
    return {Req::Kind::Int, pt::kWord, 2, v};
}
inline Req Dword(std::uint64_t v) {
    return {Req::Kind::Int, pt::kDword, 4, v};
}
inline Req Bytes(const uchar* p, ushort n) {
    return {Req::Kind::Bytes, pt::kBytes, n, 0, p};
}
inline Req Stamp(TDateTime t) {
    return {Req::Kind::Date, pt::kStamp, 4, 0, nullptr, t};
}
inline Req DateTime5(TDateTime t) {
    return {Req::Kind::Date, pt::kFNDateTime, 5, 0, nullptr, t};
}

// Reads the answer fields of the last exchange in order. Every reader takes a null output as
// "read and drop"; a field that cannot be decoded leaves 519 in the error state.
class Answer {
public:
    explicit Answer(TLinkor& fn) : fn_(fn) { fn_.AnswerBegin(); }

    void Byte(uchar* out);
    void Word(ushort* out);
    void Dword(ulong32* out);
    // A dword read with the 64-bit reader, its low 32 bits kept.
    void Dword64(ulong32* out);
    void UInt24BE(ulong32* out);
    void DateTime(TDateTime* out);  // FNDateTime, 5 bytes
    void Date(TDateTime* out);      // binary year, month, day
    void Stamp(TDateTime* out);     // Unix seconds
    void Amount(double* out);       // 5 bytes in hundredths
    // A text field of n characters into out, UTF-8 when convert (cut at a whole character to
    // the buffer: Cp866Utf8Capacity(n) bytes hold every text), else as sent (n + 1 bytes).
    void Text(std::span<char> out, ushort n, bool convert = true);
    // Up to n bytes (n = the capacity of out; 0 reads nothing); returns the number read.
    ushort Bytes(uchar* out, ushort n, uchar type = pt::kBytes);
    // Every remaining answer byte into out; more than fits is refused with 519 after the bytes
    // that fit are copied. Returns the number copied.
    ushort Rest(std::span<uchar> out);
    // Size of the TLV structure at the cursor (header included, cut to the answer).
    ushort TlvSize() const;
    // One TLV structure into out as Rest() does; returns the number copied.
    ushort Tlv(std::span<uchar> out);
    // Answer bytes left before the CRC.
    std::size_t Left() const { return fn_.GetAnswerRest(); }
    ushort FrameLen() const { return fn_.GetAnswerLen(); }
    uchar Code() const { return fn_.GetAnswerCode(); }
    void Fail() { fn_.ErrorObj.ErrCode = err::kParam; }

private:
    const uchar* Cursor() const;
    TLinkor& fn_;
};

// Begins, fills, finishes and exchanges the command. Returns the exchange's code, or
// kCommandRefused (stored as the error code) when a request field cannot be added.
short Exchange(TLinkor& fn, Cmd cmd, std::initializer_list<Req> request);

// When the answer is decoded: after success only, or also after the drive's answer code 0x20,
// or after any answer code of the drive (0x300..0x3FF).
enum class DecodeOn { Success, SuccessOr0x20, DriveAnswer };
bool ShouldDecode(TLinkor& fn, short rc, DecodeOn when);

// The whole command. Returns the error code as it stands after the last answer field.
template <class Decode>
short Run(TLinkor& fn, Cmd cmd, std::initializer_list<Req> request, Decode&& decode,
          DecodeOn when = DecodeOn::Success) {
    const short rc = Exchange(fn, cmd, request);
    if (ShouldDecode(fn, rc, when)) {
        Answer answer(fn);
        decode(answer);
    }
    return fn.GetMistrel();
}

// A command without answer fields.
inline short Run(TLinkor& fn, Cmd cmd, std::initializer_list<Req> request = {}) {
    return Exchange(fn, cmd, request);
}

// Fills a caller's buffer before a read, so that bytes the drive does not send keep the value.
inline void Prefill(uchar* buf, std::size_t n, uchar value) {
    if (buf != nullptr) std::fill_n(buf, n, value);
}

template <class T>
void Put(T* out, T value) {
    if (out != nullptr) *out = value;
}

}  // namespace linkor::cmd
