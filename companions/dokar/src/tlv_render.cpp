#include "dokar/tlv_render.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "dokar/tlv_format.h"
#include "quillet/codepage.h"

namespace dokar {

namespace {

void AppendUnsigned(std::string& out, std::uint64_t value) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, end);
}

void AppendTwoDigits(std::string& out, unsigned value) {
    const char digits[2] = {char('0' + value / 10 % 10), char('0' + value % 10)};
    out.append(digits, 2);
}

void AppendHex(std::string& out, std::span<const uchar> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (bytes.empty()) {
        out += "(пусто)";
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

std::uint64_t LoadLE(std::span<const uchar> bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

void AppendText(std::string& out, std::span<const uchar> bytes) {
    std::size_t start = out.size();
    std::size_t room = bytes.size() * 3 + 1;  // a code page 866 character is at most 3 UTF-8 bytes
    out.resize(start + room);
    std::string_view src(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    out.resize(start + Cp866ToUtf8(src, out.data() + start, room));
    CleanLine(out, start);
    while (out.size() > start && out.back() == ' ') out.pop_back();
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

void AppendValue(std::string& out, TagKind kind, std::span<const uchar> value) {
    switch (kind) {
        case TagKind::Integer:
            if (!value.empty() && value.size() <= 8) return AppendUnsigned(out, LoadLE(value));
            break;
        case TagKind::Amount:
            if (!value.empty() && value.size() <= 8) {
                std::uint64_t kopecks = LoadLE(value);
                AppendUnsigned(out, kopecks / 100);
                out += '.';
                AppendTwoDigits(out, unsigned(kopecks % 100));
                return;
            }
            break;
        case TagKind::Text:
            return AppendText(out, value);
        case TagKind::DateTime:
            if (value.size() == 4) return AppendDateTime(out, LoadLE32(value.data()));
            break;
        case TagKind::FiscalSign:
            if (const auto sign = FiscalSignValue(value)) return AppendUnsigned(out, *sign);
            break;
        case TagKind::Bytes:
        case TagKind::Nested:
            break;
    }
    AppendHex(out, value);
}

void AppendHead(std::string& out, int depth, ushort tag, const TagInfo* info) {
    out.append(std::size_t(depth) * 2, ' ');
    if (info != nullptr) {
        out += info->label;
        return;
    }
    out += '[';
    AppendUnsigned(out, tag);
    out += "] Неизвестный тег";
}

}  // namespace

void CleanLine(std::string& text, std::size_t from) {
    // One field, one line: control characters would break the layout or drive the terminal.
    for (std::size_t i = from; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20) text[i] = '?';
}

std::string RenderTlvValue(TagKind kind, std::span<const uchar> value) {
    std::string out;
    AppendValue(out, kind, value);
    return out;
}

namespace {

// The rendering of one call: lines go into `out`, which is handed to the sink (when there is one)
// whenever it has grown past kFlushAt at a line end, so that memory stays flat.
class Renderer {
public:
    Renderer(const TagDictionary& dictionary, std::string& out, const TextSink* sink)
        : dictionary_(dictionary), out_(out), sink_(sink) {}

    bool Render(std::span<const uchar> data, int depth);

private:
    void EndLine() {
        out_ += '\n';
        if (sink_ != nullptr && out_.size() >= kFlushAt) {
            (*sink_)(out_);
            out_.clear();
        }
    }

    static constexpr std::size_t kFlushAt = 16 * 1024;

    const TagDictionary& dictionary_;
    std::string& out_;
    const TextSink* sink_;
};

bool Renderer::Render(std::span<const uchar> data, int depth) {
    std::string& out = out_;
    bool complete = true;
    while (!data.empty()) {
        if (data.size() < kTlvHeadSize) {
            out.append(std::size_t(depth) * 2, ' ');
            out += "Обрывок записи (";
            AppendUnsigned(out, data.size());
            out += " байт): ";
            AppendHex(out, data);
            EndLine();
            return false;
        }
        ushort tag = LoadLE16(data.data());
        std::size_t length = LoadLE16(data.data() + 2);
        std::span<const uchar> present = data.subspan(kTlvHeadSize);
        const TagInfo* info = dictionary_.Find(tag);
        AppendHead(out, depth, tag, info);
        if (length > present.size()) {
            out += ": запись обрезана — объявлена длина ";
            AppendUnsigned(out, length);
            out += ", в наличии ";
            AppendUnsigned(out, present.size());
            out += " байт: ";
            AppendHex(out, present);
            EndLine();
            return false;
        }
        std::span<const uchar> value = present.first(length);
        if (info != nullptr && info->kind == TagKind::Nested && depth + 1 >= kMaxTlvDepth) {
            // Real documents nest a few levels; deeper ones are shown as they are, so that the
            // indentation cannot grow the text quadratically.
            out += ": вложенность глубже ";
            AppendUnsigned(out, std::uint64_t(kMaxTlvDepth));
            out += " уровней, байты: ";
            AppendHex(out, value);
            EndLine();
        } else if (info != nullptr && info->kind == TagKind::Nested) {
            EndLine();
            // A broken inner structure is reported inside; its siblings still follow.
            complete = Render(value, depth + 1) && complete;
        } else {
            out += ": ";
            AppendValue(out, info != nullptr ? info->kind : TagKind::Bytes, value);
            EndLine();
        }
        data = present.subspan(length);
    }
    return complete;
}

}  // namespace

bool RenderTlv(std::span<const uchar> data, const TagDictionary& dictionary, std::string& out,
               int depth) {
    return Renderer(dictionary, out, nullptr).Render(data, depth);
}

bool RenderTlv(std::span<const uchar> data, const TagDictionary& dictionary, const TextSink& sink) {
    std::string text;
    const bool complete = Renderer(dictionary, text, &sink).Render(data, 0);
    if (!text.empty()) sink(text);
    return complete;
}

}  // namespace dokar
