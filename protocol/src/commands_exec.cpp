// The shared steps of the command methods: building and exchanging a command, and the typed
// answer field readers over TLinkor::GetParam.
#include "commands_exec.h"

#include <vector>

namespace linkor::cmd {

namespace {

bool Append(TLinkor& fn, const Req& r) {
    ushort len = r.len;
    switch (r.kind) {
        case Req::Kind::Int:
            return fn.AddParam(r.type, len, r.value);
        case Req::Kind::Bytes:
            // An empty block adds nothing; a missing one cannot be sent.
            if (r.len == 0) return true;
            return r.bytes != nullptr && fn.AddParam(r.type, len, r.bytes);
        case Req::Kind::Date:
            return fn.AddParam(r.type, len, r.date);
    }
    return false;
}

}  // namespace

short Exchange(TLinkor& fn, Cmd cmd, std::initializer_list<Req> request) {
    fn.CommandBegin(frame::kStart, cmd.code);
    for (const Req& r : request) {
        if (!Append(fn, r)) {
            fn.ErrorObj.ErrCode = kCommandRefused;
            return static_cast<short>(kCommandRefused);
        }
    }
    fn.CommandFinish();
    return fn.CommandExec(cmd.readTimeout, cmd.writeTimeout);
}

bool ShouldDecode(TLinkor& fn, short rc, DecodeOn when) {
    if (rc == 0) return true;
    switch (when) {
        case DecodeOn::Success:
            return false;
        case DecodeOn::SuccessOr0x20:
            return static_cast<ushort>(rc) == err::kDriveBase + 0x20;
        case DecodeOn::DriveAnswer:
            return fn.ErrorObj.InSect(err::kDriveBase);
    }
    return false;
}

// ---- Answer -----------------------------------------------------------------------------------

const uchar* Answer::Cursor() const {
    return fn_.GetAnswerBlock() + fn_.GetAnswerLen() - 2 - Left();
}

void Answer::Byte(uchar* out) {
    ulong32 v = 0;
    fn_.GetParam(v, pt::kByte);
    Put(out, static_cast<uchar>(v));
}

void Answer::Word(ushort* out) {
    ulong32 v = 0;
    fn_.GetParam(v, pt::kWord);
    Put(out, static_cast<ushort>(v));
}

void Answer::Dword(ulong32* out) {
    ulong32 v = 0;
    fn_.GetParam(v, pt::kDword);
    Put(out, v);
}

void Answer::Dword64(ulong32* out) {
    std::uint64_t v = 0;
    fn_.GetParam(v, pt::kDword);
    Put(out, static_cast<ulong32>(v));
}

void Answer::UInt24BE(ulong32* out) {
    ulong32 v = 0;
    fn_.GetParam(v, pt::kUInt24BE);
    Put(out, v);
}

void Answer::DateTime(TDateTime* out) {
    TDateTime t;
    fn_.GetParam(t, pt::kFNDateTime);
    Put(out, t);
}

void Answer::Date(TDateTime* out) {
    TDateTime t;
    fn_.GetParam(t, pt::kDate);
    Put(out, t);
}

void Answer::Stamp(TDateTime* out) {
    TDateTime t;
    fn_.GetParam(t, pt::kStamp);
    Put(out, t);
}

void Answer::Amount(double* out) {
    double v = 0.0;
    ushort len = 5;
    fn_.GetParam(v, pt::kAmount, len);
    Put(out, v);
}

void Answer::Text(std::span<char> out, ushort n, bool convert) {
    if (out.empty()) {
        Bytes(nullptr, n);
        return;
    }
    out[0] = '\0';
    if (n == 0) return;  // a width of 0 would mean "the rest of the answer"
    uchar conv = convert ? 1 : 0;
    ushort len = n;
    fn_.GetParam(out.data(), out.size(), &conv, pt::kText, len);
}

ushort Answer::Bytes(uchar* out, ushort n, uchar type) {
    if (n == 0) return 0;
    std::vector<uchar> scratch;
    if (out == nullptr) {
        scratch.resize(n);
        out = scratch.data();
    }
    ushort len = n;
    if (type == pt::kBytes || type == pt::kTlv) {
        uchar* p = out;
        return fn_.GetParam(&p, n, nullptr, type, len) ? len : 0;
    }
    // Other byte-string codes are read by the display reader, which copies them unterminated.
    return fn_.GetParam(reinterpret_cast<char*>(out), n, nullptr, type, len) ? len : 0;
}

ushort Answer::Rest(std::span<uchar> out) {
    const std::size_t left = Left();
    const auto n = static_cast<ushort>(std::min(left, out.size()));
    const ushort got = Bytes(out.data(), n);
    if (left > out.size()) Fail();
    return got;
}

ushort Answer::TlvSize() const {
    const std::size_t left = Left();
    if (left < 4) return static_cast<ushort>(left);
    const uchar* p = Cursor();
    const std::size_t size = 4 + static_cast<std::size_t>(p[2] | (p[3] << 8));
    return static_cast<ushort>(std::min(size, left));
}

ushort Answer::Tlv(std::span<uchar> out) {
    const ushort full = TlvSize();
    const auto n = static_cast<ushort>(std::min<std::size_t>(full, out.size()));
    const ushort got = Bytes(out.data(), n);
    if (full > out.size()) Fail();
    return got;
}

}  // namespace linkor::cmd
