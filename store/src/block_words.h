// The words of a block of documents imported together, each word once. A search finds the blocks
// that hold its words, then checks the words of each of their documents: a word common to many
// documents (a date, the drive's number) goes into the word index once per block instead of once
// per document, which is most of what an import costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store::detail {

class BlockWords {
public:
    static constexpr std::size_t kDocuments = 32;

    // A document's words, separated by blanks; true when the block is full with it.
    bool Add(std::string_view words);
    bool Empty() const { return documents_ == 0; }
    // The block's words, each once, separated by blanks; the next block starts empty.
    std::string Take();

private:
    bool FirstTime(std::string_view word);  // and, if so, kept
    void Grow();

    std::string words_;
    std::size_t documents_ = 0, count_ = 0;
    // Open addressing over the words kept: each slot holds a word's start in words_ and its
    // length (start << 32 | length), 0 when free; at most half the slots are used.
    std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(1024);
};

}  // namespace store::detail
