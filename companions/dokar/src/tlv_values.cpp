#include "tlv_values.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "dokar/tlv_format.h"
#include "quillet/codepage.h"

namespace dokar::detail {

namespace {

constexpr std::string_view kEmpty = "(пусто)";
constexpr ushort kTagItemCode = 1162;

void AppendTwoDigits(std::string& out, unsigned value) {
    const char digits[2] = {char('0' + value / 10 % 10), char('0' + value % 10)};
    out.append(digits, 2);
}

std::uint64_t LoadLE(std::span<const uchar> bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

std::uint64_t LoadBE(std::span<const uchar> bytes) {
    std::uint64_t value = 0;
    for (uchar b : bytes) value = value << 8 | b;
    return value;
}

bool FitsNumber(std::span<const uchar> value) {
    return !value.empty() && value.size() <= 8;
}

// Kopecks as roubles and kopecks: 12345 -> "123.45".
void AppendMoney(std::string& out, std::uint64_t kopecks) {
    AppendUnsigned(out, kopecks / 100);
    out += '.';
    AppendTwoDigits(out, unsigned(kopecks % 100));
}

// FVLN: the first byte says how many of the number's digits stand after the point.
bool AppendFvln(std::string& out, std::span<const uchar> value) {
    if (value.size() < 2 || value.size() > 9 || value[0] > 19) return false;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, LoadLE(value.subspan(1))).ptr;
    std::string_view number(digits, std::size_t(end - digits));
    const std::size_t point = value[0];
    if (point == 0) {
        out += number;
        return true;
    }
    if (number.size() <= point) {
        out += "0.";
        out.append(point - number.size(), '0');
        out += number;
    } else {
        out += number.substr(0, number.size() - point);
        out += '.';
        out += number.substr(number.size() - point);
    }
    return true;
}

void AppendDateTime(std::string& out, ulong32 seconds) {
    using namespace std::chrono;
    sys_seconds at{std::chrono::seconds(seconds)};
    sys_days day = floor<days>(at);
    year_month_day ymd{day};
    hh_mm_ss hms{at - day};
    AppendTwoDigits(out, unsigned(ymd.day()));
    out += '.';
    AppendTwoDigits(out, unsigned(ymd.month()));
    out += '.';
    AppendUnsigned(out, std::uint64_t(int(ymd.year())));
    out += ' ';
    AppendTwoDigits(out, unsigned(hms.hours().count()));
    out += ':';
    AppendTwoDigits(out, unsigned(hms.minutes().count()));
    if (hms.seconds().count() != 0) {
        out += ':';
        AppendTwoDigits(out, unsigned(hms.seconds().count()));
    }
}

// A text of the drive: code page 866; CR, LF and CR LF are line breaks. Any other control byte
// means these bytes are not text (and must not reach a terminal): false, nothing appended.
bool AppendText(std::string& out, std::span<const uchar> bytes, std::size_t indent) {
    while (!bytes.empty() && bytes.back() == 0) bytes = bytes.first(bytes.size() - 1);  // padding
    for (uchar b : bytes)
        if ((b < 0x20 && b != '\r' && b != '\n' && b != '\t') || b == 0x7F) return false;
    const std::size_t start = out.size();
    std::string_view src(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    bool first = true;
    while (!src.empty() || first) {
        std::size_t end = src.find_first_of("\r\n");
        std::string_view line = src.substr(0, end);
        if (!first) {
            out += '\n';
            out.append(indent, ' ');
        }
        const std::size_t at = out.size();
        std::size_t room = line.size() * 3 + 1;  // a code page 866 character: at most 3 UTF-8 bytes
        out.resize(at + room);
        out.resize(at + Cp866ToUtf8(line, out.data() + at, room));
        for (std::size_t i = at; i < out.size(); ++i)
            if (out[i] == '\t') out[i] = ' ';
        while (out.size() > at && out.back() == ' ') out.pop_back();
        if (!first && out.size() == at) out.resize(at - indent);  // an empty line stays empty
        first = false;
        if (end == std::string_view::npos) break;
        end += src.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        src.remove_prefix(end);
    }
    // Line breaks at the very end show nothing.
    while (out.size() > start && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
    return true;
}

void AppendEnumeration(std::string& out, const TagInfo& info, std::uint64_t code) {
    if (const TagValue* v = info.Value(code))
        out += v->name;
    else
        out += "нет в словаре";
    out += " (";
    AppendUnsigned(out, code);
    out += ')';
}

void AppendBitmask(std::string& out, const TagInfo& info, std::uint64_t bits) {
    if (bits == 0) out += "нет";
    bool first = true;
    for (unsigned bit = 0; bit < 64; ++bit) {
        const std::uint64_t mask = std::uint64_t(1) << bit;
        if ((bits & mask) == 0) continue;
        if (!first) out += ", ";
        first = false;
        if (const TagValue* v = info.Value(mask)) {
            out += v->name;
        } else {
            out += "бит ";
            AppendUnsigned(out, bit);
        }
    }
    out += " (";
    AppendUnsigned(out, bits);
    out += ')';
}

// The item code of formats 1.05 and 1.1: two bytes of its kind, then for the kinds that carry a
// GTIN its six bytes (big-endian) and the serial number in ASCII.
void AppendItemCode(std::string& out, const TagInfo& info, std::span<const uchar> value) {
    if (value.size() < 2) return AppendHex(out, value);
    const std::uint64_t kind = LoadBE(value.first(2));
    if (const TagValue* v = info.Value(kind)) {
        out += v->name;
        out += ' ';
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "(тип ";
    for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(kind >> shift) & 0xF];
    out += ')';
    std::span<const uchar> rest = value.subspan(2);
    const bool gtin = kind == 0x444D || kind == 0x4508 || kind == 0x450D || kind == 0x450E;
    if (gtin && rest.size() >= 6) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, LoadBE(rest.first(6))).ptr;
        out += ", GTIN ";
        out.append(std::size_t(std::max<std::ptrdiff_t>(0, 14 - (end - digits))), '0');
        out.append(digits, end);
        rest = rest.subspan(6);
        if (rest.empty()) return;
        bool ascii = true;
        for (uchar b : rest) ascii = ascii && b >= 0x20 && b < 0x7F;
        if (ascii) {
            out += ", серийный номер ";
            out.append(reinterpret_cast<const char*>(rest.data()), rest.size());
            while (out.back() == ' ') out.pop_back();
            return;
        }
    }
    if (rest.empty()) return;
    out += ", данные: ";
    AppendHex(out, rest);
}

}  // namespace

void AppendUnsigned(std::string& out, std::uint64_t value) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, end);
}

void AppendHex(std::string& out, std::span<const uchar> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (bytes.empty()) {
        out += kEmpty;
        return;
    }
    std::size_t start = out.size();
    out.resize(start + bytes.size() * 3 - 1);
    char* p = out.data() + start;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) *p++ = ' ';
        *p++ = kDigits[bytes[i] >> 4];
        *p++ = kDigits[bytes[i] & 0x0F];
    }
}

void AppendValue(std::string& out, const TagInfo* info, TagKind kind, std::span<const uchar> value,
                 std::size_t indent) {
    if (value.empty()) {
        out += kEmpty;
        return;
    }
    const bool named = info != nullptr && !info->values.empty();
    switch (kind) {
        case TagKind::Integer:
        case TagKind::Byte:
        case TagKind::Enumeration:
            if (!FitsNumber(value)) break;
            if (named) return AppendEnumeration(out, *info, LoadLE(value));
            return AppendUnsigned(out, LoadLE(value));
        case TagKind::Bitmask:
            if (!FitsNumber(value)) break;
            if (info != nullptr) return AppendBitmask(out, *info, LoadLE(value));
            return AppendUnsigned(out, LoadLE(value));
        case TagKind::Amount:
            if (FitsNumber(value)) return AppendMoney(out, LoadLE(value));
            break;
        case TagKind::Fvln:
            if (AppendFvln(out, value)) return;
            break;
        case TagKind::Text:
            if (AppendText(out, value, indent)) return;
            break;
        case TagKind::DateTime:
            if (value.size() == 4) return AppendDateTime(out, LoadLE32(value.data()));
            break;
        case TagKind::FiscalSign:
            if (const auto sign = FiscalSignValue(value)) return AppendUnsigned(out, *sign);
            break;
        case TagKind::Bytes:
            if (info != nullptr && info->tag == kTagItemCode)
                return AppendItemCode(out, *info, value);
            break;
        case TagKind::Nested:
            break;
    }
    AppendHex(out, value);
}

}  // namespace dokar::detail
