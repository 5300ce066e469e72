/*
 * Add cuts a document's words at blanks and passes them to FirstTime, which looks each up in the
 * hash table and appends it to words_ if new; Take hands out that text and empties the table.
 */
#include "block_words.h"

#include <algorithm>

#include "text_key.h"

namespace store::detail {

bool BlockWords::FirstTime(std::string_view word) {
    const std::size_t mask = slots_.size() - 1;
    // The mask works as a remainder because the slot count is a power of two: 1024, then doubled.
    std::size_t at = TextHash{}(word) & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if (std::string_view(words_).substr(slot >> 32, slot & 0xFFFFFFFF) == word) return false;
    }
    if (!words_.empty()) words_ += ' ';
    // Never 0, the mark of a free slot, since Add passes no empty word: "cde" after "ab" gives 3
    // << 32 | 3.
    slots_[at] = std::uint64_t(words_.size()) << 32 | word.size();
    words_ += word;
    if (++count_ * 2 > slots_.size()) Grow();
    return true;
}

void BlockWords::Grow() {
    std::vector<std::uint64_t> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint64_t slot : old) {
        if (slot == 0) continue;
        std::size_t at = TextHash{}(std::string_view(words_).substr(slot >> 32, slot & 0xFFFFFFFF)) & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

bool BlockWords::Add(std::string_view words) {
    for (std::size_t at = 0; at < words.size();) {
        std::size_t end = std::min(words.find(' ', at), words.size());
        if (end > at) FirstTime(words.substr(at, end - at));
        at = end + 1;
    }
    return ++documents_ == kDocuments;
}

std::string BlockWords::Take() {
    std::string text = std::move(words_);
    // A moved-from string may still hold text.
    words_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
    documents_ = count_ = 0;
    return text;
}

}  // namespace store::detail
