#include "dokar/tlv_render.h"

#include <cstdint>
#include <string_view>

#include "dokar/tlv_format.h"
#include "tlv_values.h"

namespace dokar {

using detail::AppendHex;
using detail::AppendUnsigned;

void CleanLine(std::string& text, std::size_t from) {
    // One field, one line: control characters would break the layout or drive the terminal.
    for (std::size_t i = from; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20) text[i] = '?';
}

std::string RenderTlvValue(TagKind kind, std::span<const uchar> value) {
    std::string out;
    detail::AppendValue(out, nullptr, kind, value, 4);
    return out;
}

std::string RenderTlvValue(const TagInfo& info, std::span<const uchar> value) {
    std::string out;
    detail::AppendValue(out, &info, info.kind, value, 4);
    return out;
}

namespace {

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

// A value longer than the format allows is still shown; the mark says so.
void AppendLengthWarning(std::string& out, const TagInfo* info, std::size_t length) {
    if (info == nullptr || info->maxLength == 0 || length <= info->maxLength) return;
    out += " (!) длина ";
    AppendUnsigned(out, length);
    out += " байт больше допустимой ";
    AppendUnsigned(out, info->maxLength);
}

// The rendering of one call: lines go into `out`, which is handed to the sink (when there is one)
// whenever it has grown past kFlushAt at a line end, so that memory stays flat.
class Renderer {
public:
    Renderer(const TagDictionary& dictionary, std::string& out, const TextSink* sink, int depth)
        : dictionary_(dictionary), out_(out), sink_(sink), rootDepth_(depth) {}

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
    // The outer records are documents: their fields are named as their format version has them.
    const int rootDepth_;
    std::string_view version_;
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
        const TagInfo* info = dictionary_.Find(tag, version_);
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
        const bool nested = info != nullptr && info->kind == TagKind::Nested;
        if (nested && !value.empty() && depth + 1 >= kMaxTlvDepth) {
            // Real documents nest a few levels; deeper ones are shown as they are, so that the
            // indentation cannot grow the text quadratically.
            out += ": вложенность глубже ";
            AppendUnsigned(out, std::uint64_t(kMaxTlvDepth));
            out += " уровней, байты: ";
            AppendHex(out, value);
            EndLine();
        } else if (nested && !value.empty()) {
            AppendLengthWarning(out, info, value.size());
            EndLine();
            if (depth == rootDepth_) version_ = dictionary_.DocumentVersion(tag, value);
            // A broken inner structure is reported inside; its siblings still follow.
            complete = Render(value, depth + 1) && complete;
            if (depth == rootDepth_) version_ = {};
        } else {
            out += ": ";
            detail::AppendValue(out, info, info != nullptr ? info->kind : TagKind::Bytes, value,
                                std::size_t(depth) * 2 + 4);
            AppendLengthWarning(out, info, value.size());
            EndLine();
        }
        data = present.subspan(length);
    }
    return complete;
}

}  // namespace

bool RenderTlv(std::span<const uchar> data, const TagDictionary& dictionary, std::string& out,
               int depth) {
    return Renderer(dictionary, out, nullptr, depth).Render(data, depth);
}

bool RenderTlv(std::span<const uchar> data, const TagDictionary& dictionary, const TextSink& sink) {
    std::string text;
    const bool complete = Renderer(dictionary, text, &sink, 0).Render(data, 0);
    if (!text.empty()) sink(text);
    return complete;
}

}  // namespace dokar
