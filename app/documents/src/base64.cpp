#include "tavrel/documents/base64.h"

#include <algorithm>

namespace tavrel::documents {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends the encoding of `data`; the output is sized before anything is written.
void AppendBase64(std::span<const std::uint8_t> data, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + Base64Size(data.size()));
    char* p = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t v =
            (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        *p++ = kAlphabet[v >> 18];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = kAlphabet[(v >> 6) & 63];
        *p++ = kAlphabet[v & 63];
    }
    if (const std::size_t rest = data.size() - i; rest > 0) {
        const std::uint32_t v =
            (std::uint32_t{data[i]} << 16) | (rest == 2 ? std::uint32_t{data[i + 1]} << 8 : 0);
        *p++ = kAlphabet[v >> 18];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *p++ = '=';
    }
}

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> data) {
    std::string out;
    AppendBase64(data, out);
    return out;
}

std::string Base64EncodeLines(std::span<const std::uint8_t> data, std::size_t lineLength) {
    const std::size_t bytesPerLine = lineLength / 4 * 3;
    std::string out;
    if (bytesPerLine == 0) return out;
    const std::size_t lines = (data.size() + bytesPerLine - 1) / bytesPerLine;
    out.reserve(Base64Size(data.size()) + 2 * lines);
    for (std::size_t pos = 0; pos < data.size(); pos += bytesPerLine) {
        AppendBase64(data.subspan(pos, std::min(bytesPerLine, data.size() - pos)), out);
        out += "\r\n";
    }
    return out;
}

}  // namespace tavrel::documents
