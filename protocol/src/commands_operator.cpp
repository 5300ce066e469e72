// Operator exchange and notification commands: the operator message queue (0x20-0x26), the
// notification queue (0xBA-0xBF, 0xB5, 0xB6) and the marking notification store (0xD0-0xD6).
#include <array>
#include <string_view>
#include <vector>

#include "commands_exec.h"
#include "quillet/checksum.h"
#include "quillet/codepage.h"
#include "quillet/dump.h"

using namespace linkor;
using namespace linkor::cmd;

// ---- Operator message queue -------------------------------------------------------------------

short TLinkor::DOKAR_20(uchar* exchangeState, uchar* readState, ushort* messageCount,
                        ulong32* firstDocNum, TDateTime* firstDocTime) {
    return Run(*this, {0x20, 5, 1}, {}, [&](Answer& a) {
        a.Byte(exchangeState);
        a.Byte(readState);
        a.Word(messageCount);
        a.Dword(firstDocNum);
        a.DateTime(firstDocTime);
    });
}

short TLinkor::DOKAR_21(uchar action) {
    return Run(*this, {0x21, 1, 1}, {Byte(action)});
}

short TLinkor::DOKAR_22(ushort* length) {
    return Run(*this, {0x22, 1, 1}, {}, [&](Answer& a) { a.Word(length); });
}

short TLinkor::DOKAR_23(ushort offset, ushort count, std::span<uchar> out, ushort* len) {
    return Run(*this, {0x23, 5, 1}, {Word(offset), Word(count)},
               [&](Answer& a) { Put(len, a.Rest(out)); });
}

short TLinkor::DOKAR_23(ushort offset, ushort count, uchar* kind, ulong32* first, ulong32* second,
                        ulong32* third, uchar* block15, std::span<uchar> tlv, ushort* tlvLen,
                        ulong32* fourth) {
    return Run(*this, {0x23, 5, 1}, {Word(offset), Word(count)}, [&](Answer& a) {
        a.Byte(kind);
        a.UInt24BE(first);
        ushort word = 0;
        a.Word(&word);
        Put(second, ulong32{word});
        a.UInt24BE(third);
        a.Bytes(block15, 15);
        Put(tlvLen, a.Tlv(tlv));
        a.Dword(fourth);
    });
}

short TLinkor::DOKAR_24() {
    return Run(*this, {0x24, 1, 1});
}

short TLinkor::DOKAR_25() {
    return Run(*this, {0x25, 1, 1});
}

namespace {

// The drive's verdict on an operator's answer. Both codes are cleared after every exchange; the
// answer is decoded also under a drive answer code, so that a rejection reaches the caller: its
// first byte is the code for success (answer code 0) or for the error 0x20.
short HandOver(TLinkor& fn, std::initializer_list<Req> request, uchar* codeOnError,
               uchar* codeOnSuccess, std::span<uchar> tlv, ushort* tlvLen) {
    const short rc = Exchange(fn, {0x26, 5, 1}, request);
    if (static_cast<ushort>(rc) == kCommandRefused) return rc;  // nothing was sent
    Put(codeOnError, uchar{0});
    Put(codeOnSuccess, uchar{0});
    if (!ShouldDecode(fn, rc, DecodeOn::DriveAnswer)) return fn.GetMistrel();
    Answer a(fn);
    uchar verdict = 0;
    a.Byte(&verdict);
    if (a.Code() == 0) Put(codeOnSuccess, verdict);
    if ((a.Code() & 0x7F) == 0x20) Put(codeOnError, verdict);
    Put(tlvLen, a.Tlv(tlv));
    return fn.GetMistrel();
}

}  // namespace

short TLinkor::DOKAR_26(const uchar* data, ushort len, uchar* codeOnError, uchar* codeOnSuccess,
                        std::span<uchar> tlv, ushort* tlvLen) {
    return HandOver(*this, {Bytes(data, len)}, codeOnError, codeOnSuccess, tlv, tlvLen);
}

short TLinkor::DOKAR_26(ushort f1, uchar f2, uchar f3, uchar f4, uchar f5, uchar f6,
                        const uchar* block8, ulong32 f7, const uchar* block10a, ushort f8,
                        const uchar* body, const uchar* block10b, ushort bodyLen,
                        uchar* codeOnError, uchar* codeOnSuccess, std::span<uchar> tlv,
                        ushort* tlvLen) {
    // The operator's answer is assembled in one record, which carries its own checksum in
    // bytes 2-3 (CalcCS16_Cmd23), and goes to the drive as one block.
    struct Part {
        uchar type;
        ushort len;
        std::uint64_t value;
        const uchar* bytes;
    };
    const std::array<Part, 13> parts{{
        {pt::kWord, 2, f1, nullptr},
        {pt::kWord, 2, 0, nullptr},  // the checksum, stamped below
        {pt::kByte, 1, f2, nullptr},
        {pt::kByte, 1, f3, nullptr},
        {pt::kByte, 1, f4, nullptr},
        {pt::kByte, 1, f5, nullptr},
        {pt::kByte, 1, f6, nullptr},
        {pt::kBytes, 8, 0, block8},
        {pt::kUInt24BE, 3, f7, nullptr},  // bits 23-0, big-endian
        {pt::kBytes, 10, 0, block10a},
        {pt::kWordBE, 2, f8, nullptr},
        {pt::kTlv, bodyLen, 0, body},
        {pt::kBytes, 10, 0, block10b},
    }};
    std::vector<uchar> record(frame::kCommandBufSize);
    std::size_t at = 0;
    bool ok = true;
    for (const Part& p : parts) {
        ushort len = p.len;
        const std::span<uchar> dst(record.data() + at, record.size() - at);
        if (p.type == pt::kBytes || p.type == pt::kTlv) {
            ok = len == 0 || (p.bytes != nullptr && SetParam(dst, p.type, len, p.bytes));
        } else {
            ok = SetParam(dst, p.type, len, p.value);
        }
        if (!ok) break;
        at += len;
    }
    if (!ok) {
        ErrorObj.ErrCode = kCommandRefused;
        return static_cast<short>(kCommandRefused);
    }
    const auto size = static_cast<ushort>(at);
    ushort crc = 0;
    CalcCS16_Cmd23(record.data(), size, &crc);
    record[2] = static_cast<uchar>(crc & 0xFF);
    record[3] = static_cast<uchar>(crc >> 8);
    return HandOver(*this, {Bytes(record.data(), size)}, codeOnError, codeOnSuccess, tlv, tlvLen);
}

// ---- Notification queue -----------------------------------------------------------------------

short TLinkor::DOKAR_BA(uchar* state, ushort* count, ulong32* firstNum, TDateTime* firstTime,
                        uchar* flag) {
    return Run(*this, {0xBA, 5, 1}, {}, [&](Answer& a) {
        a.Byte(state);
        a.Word(count);
        a.Dword(firstNum);
        a.DateTime(firstTime);
        a.Byte(flag);
    });
}

short TLinkor::DOKAR_BB(ushort* length) {
    return Run(*this, {0xBB, 1, 1}, {}, [&](Answer& a) { a.Word(length); });
}

short TLinkor::DOKAR_BC(ushort offset, ushort count, std::span<uchar> out, ushort* len) {
    return Run(*this, {0xBC, 5, 1}, {Word(offset), Word(count)},
               [&](Answer& a) { Put(len, a.Rest(out)); });
}

short TLinkor::DOKAR_BD() {
    return Run(*this, {0xBD, 1, 1});
}

short TLinkor::DOKAR_BЕ() {
    return Run(*this, {0xBE, 1, 1});
}

short TLinkor::DOKAR_BF(const uchar* data, ushort len, uchar* out, ushort& outLen) {
    return Run(
        *this, {0xBF, 5, 1}, {Bytes(data, len)},
        [&](Answer& a) { outLen = a.Bytes(out, out != nullptr ? outLen : 0); },
        DecodeOn::SuccessOr0x20);
}

short TLinkor::DOKAR_B5(uchar* out, ushort& outLen) {
    return Run(*this, {0xB5, 2, 1}, {},
               [&](Answer& a) { outLen = a.Bytes(out, out != nullptr ? outLen : 0); });
}

short TLinkor::DOKAR_B6(const uchar* data, ushort len, uchar* out, ushort& outLen) {
    return Run(
        *this, {0xB6, 5, 1}, {Bytes(data, len)},
        [&](Answer& a) { outLen = a.Bytes(out, out != nullptr ? outLen : 0); },
        DecodeOn::SuccessOr0x20);
}

// ---- Marking notification store ---------------------------------------------------------------

short TLinkor::DOKAR_D0(TDateTime from, uchar* out, ushort* outLen) {
    return Run(*this, {0xD0, 1, 1}, {DateTime5(from)}, [&](Answer& a) {
        const ushort cap = (out != nullptr && outLen != nullptr) ? *outLen : 0;
        Put(outLen, a.Bytes(out, cap));
    });
}

namespace {

// Texts of the detail byte that comes with the drive's answer 0x20 to a marking request.
std::string_view MarkingDetail(uchar detail) {
    switch (detail) {
        case 1:
            return "Неверный фискальный признак";
        case 2:
            return "Неверный формат ответа";
        case 3:
            return "Неверный номер запроса в ответе";
        case 4:
            return "Неверный номер ФН";
        case 5:
            return "Неверный CRC блока данных";
        case 7:
            return "Неверная длина ответа";
        default:
            return {};
    }
}

void PutText(std::span<char> text, std::string_view value) {
    Utf8CopyBounded(value, text.data(), text.size());
}

}  // namespace

short TLinkor::DOKAR_D1(uchar* data, ushort* len, ushort* first, ushort* textLen,
                        std::span<char> text) {
    Put(first, ushort{0});
    const ushort size = len != nullptr ? *len : 0;
    const short rc = Exchange(*this, {0xD1, 1, 1}, {Bytes(data, size)});
    switch (static_cast<ushort>(rc)) {
        case 0:
            return 0;
        case err::kDriveBase + 0x20: {
            Answer a(*this);
            uchar detail = 0;
            a.Byte(&detail);
            if (const std::string_view message = MarkingDetail(detail); !message.empty()) {
                PutText(text, message);
            }
            return 32;
        }
        case err::kDriveBase + 0x23: {
            Answer a(*this);
            ushort length = 0;
            a.Word(first);
            a.Word(&length);
            Put(textLen, length);
            a.Text(text, length);
            return 35;
        }
        case err::kDriveBase + 0x24: {
            Answer a(*this);
            const ushort got = a.Bytes(data, data != nullptr ? size : 0);
            Put(len, got);
            PutText(text, got != 0 ? BufferToString(data, got) : std::string());
            return 36;
        }
        case err::kDriveBase + 0x30:
            return 2;
        default:
            ErrorObj.GetErrName(text.data(), text.size());
            return 1;
    }
}

short TLinkor::DOKAR_D3(uchar kind, ushort* countA, ulong32* sizeA, ushort* countB,
                        ulong32* sizeB) {
    return Run(*this, {0xD3, 5, 1}, {Byte(kind)}, [&](Answer& a) {
        a.Word(countA);
        a.Dword(sizeA);
        a.Word(countB);
        a.Dword(sizeB);
    });
}

short TLinkor::DOKAR_D4(uchar kind, ushort* count, ulong32* size) {
    return Run(*this, {0xD4, 5, 1}, {Byte(kind)}, [&](Answer& a) {
        a.Word(count);
        a.Dword(size);
    });
}

short TLinkor::DOKAR_D5(ushort offset, ushort count, std::span<uchar> out, ushort* len) {
    return Run(*this, {0xD5, 5, 1}, {Word(offset), Word(count)},
               [&](Answer& a) { Put(len, a.Rest(out)); });
}

short TLinkor::DOKAR_D6_Stat(ulong32* size, ushort* count) {
    return Run(*this, {0xD6, 5, 1}, {Byte(0)}, [&](Answer& a) {
        a.Word(count);
        a.Dword(size);
    });
}

short TLinkor::DOKAR_D6_Del(ulong32 size, ushort count) {
    return Run(*this, {0xD6, 5, 1}, {Byte(1), Dword(size), Word(count)});
}
