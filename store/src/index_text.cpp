#include "index_text.h"

#include <bit>

#include "dokar/tlv_render.h"

namespace store::detail {

bool IndexText::FirstTime(std::string_view piece) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (char c : piece) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    const std::uint32_t mask = std::uint32_t(slots_.size() - 1);
    for (std::uint32_t at = hash & mask;; at = (at + 1) & mask) {
        if (slots_[at].empty()) {
            slots_[at] = piece;
            used_.push_back(at);
            return true;
        }
        if (slots_[at] == piece) return false;
    }
}

void IndexText::Render(std::span<const uchar> record, const dokar::TagDictionary& dictionary) {
    rendered_.clear();
    labels_.clear();
    values_.clear();
    dokar::RenderTlv(record, dictionary, rendered_);
    // At most one piece per two characters: the table stays at most half full.
    std::size_t room = std::bit_ceil(rendered_.size() + 2);
    if (slots_.size() < room) slots_.assign(room, {});
}

namespace {
// A plain loop: find_first_of with a set of four costs a memchr per character.
bool Blank(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}
}  // namespace

void IndexText::Keep(std::string_view text, std::string& out) {
    const std::size_t size = text.size();
    for (std::size_t at = 0; at < size;) {
        while (at < size && Blank(text[at])) ++at;
        std::size_t start = at;
        while (at < size && !Blank(text[at])) ++at;
        if (at == start) break;
        std::string_view piece = text.substr(start, at - start);
        if (FirstTime(piece)) {
            out += piece;
            out += ' ';
        }
    }
}

void IndexText::Forget() {
    for (std::uint32_t slot : used_) slots_[slot] = {};
    used_.clear();
}

IndexText::Parts IndexText::Split(std::span<const uchar> record, const dokar::TagDictionary& dictionary) {
    Render(record, dictionary);
    std::string_view text = rendered_;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // "  [1040] Номер ФД: 5": the tag and its name, then the value (a blank follows the colon,
        // so no word is cut); a line without a value is all name.
        // The names are kept whole, line by line: they only tell shapes apart and are indexed
        // once per shape.
        // The following lines of a multi-line text start with blanks and no tag: all value.
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string_view::npos && first > 0 && line[first] != '[') {
            Keep(line, values_);
            at = end + 1;
            continue;
        }
        std::size_t colon = line.find(": ");
        labels_ += line.substr(0, colon == std::string_view::npos ? line.size() : colon + 1);
        labels_ += '\n';
        if (colon != std::string_view::npos) Keep(line.substr(colon + 2), values_);
        at = end + 1;
    }
    Forget();
    return {labels_, values_};
}

}  // namespace store::detail
