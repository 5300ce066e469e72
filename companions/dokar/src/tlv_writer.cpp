#include "tlv_writer.h"

#include <cstring>

#include "quillet/codepage.h"

namespace dokar {

uchar* TlvWriter::Reserve(std::size_t n) {
    if (overflow_ || n > out_.size() - pos_) {
        overflow_ = true;
        return nullptr;
    }
    uchar* p = out_.data() + pos_;
    pos_ += n;
    return p;
}

void TlvWriter::Put(ushort tag, std::span<const uchar> value) {
    if (value.size() > 0xFFFF) {
        overflow_ = true;
        return;
    }
    uchar* p = Reserve(kTlvHeadSize + value.size());
    if (p == nullptr) return;
    StoreLE16(p, tag);
    StoreLE16(p + 2, ushort(value.size()));
    if (!value.empty()) std::memcpy(p + kTlvHeadSize, value.data(), value.size());
}

void TlvWriter::PutFixed(ushort tag, std::uint64_t value, std::size_t width) {
    uchar bytes[8];
    for (std::size_t i = 0; i < width && i < 8; ++i) bytes[i] = uchar(value >> (8 * i));
    Put(tag, std::span<const uchar>(bytes, width < 8 ? width : 8));
}

void TlvWriter::PutVarying(ushort tag, std::uint64_t value) {
    std::size_t width = 1;
    while (width < 8 && (value >> (8 * width)) != 0) ++width;
    PutFixed(tag, value, width);
}

void TlvWriter::PutText(ushort tag, std::string_view utf8) {
    std::string text = Utf8ToCp866(utf8);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    Put(tag, std::span(reinterpret_cast<const uchar*>(text.data()), text.size()));
}

void TlvWriter::PutRaw(std::span<const uchar> bytes) {
    uchar* p = Reserve(bytes.size());
    if (p != nullptr && !bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
}

std::size_t TlvWriter::Begin(ushort tag) {
    std::size_t head = pos_;
    if (uchar* p = Reserve(kTlvHeadSize)) StoreLE16(p, tag);
    return head;
}

void TlvWriter::End(std::size_t head) {
    if (overflow_) return;
    std::size_t length = pos_ - head - kTlvHeadSize;
    if (length > 0xFFFF) {
        overflow_ = true;
        return;
    }
    StoreLE16(out_.data() + head + 2, ushort(length));
}

bool IsTlvSequence(std::span<const uchar> bytes) {
    while (!bytes.empty()) {
        if (bytes.size() < kTlvHeadSize) return false;
        std::size_t length = LoadLE16(bytes.data() + 2);
        if (length > bytes.size() - kTlvHeadSize) return false;
        bytes = bytes.subspan(kTlvHeadSize + length);
    }
    return true;
}

}  // namespace dokar
