// The text that the store's word index gets for a document: its rendered text with each piece
// between blanks kept once. A search asks only which words a document holds, and pieces repeat a
// lot in a document (the "00" of a fiscal sign, names of nested tags), so the index has less to
// read for the same answers. Blanks separate words in both engines, so no word is cut or made.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dokar/tlv_dictionary.h"
#include "quillet/types.h"

namespace store::detail {

class IndexText {
public:
    // The text parted into the tags' numbers and names, line by line (the same for every document
    // with the same tags: its shape), and the pieces of the values, each once. Together they hold
    // every piece. Valid until the next call.
    struct Parts {
        std::string_view labels, values;
    };
    Parts Split(std::span<const uchar> record, const dokar::TagDictionary& dictionary);

private:
    void Render(std::span<const uchar> record, const dokar::TagDictionary& dictionary);
    void Keep(std::string_view text, std::string& out);  // its pieces not seen yet
    void Forget();
    bool FirstTime(std::string_view piece);

    std::string rendered_, labels_, values_;
    std::vector<std::string_view> slots_;  // open addressing; empty views are free slots
    std::vector<std::uint32_t> used_;      // the slots to free for the next document
};

}  // namespace store::detail
