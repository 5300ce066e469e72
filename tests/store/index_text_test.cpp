// The words the store indexes for a document: the following lines of a multi-line text are
// value words, not part of the document's shape.
#include "index_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tlv_build.h"

namespace {

using namespace tlvb;

TEST(IndexText, FollowingLinesOfATextAreValueWords) {
    const dokar::TagDictionary dictionary;
    store::detail::IndexText index;
    const Bytes first = St(3, {U(1040, 7, 4), S(1187, "Магазин\r\nзал 2")});
    const Bytes second = St(3, {U(1040, 8, 4), S(1187, "Магазин\r\nсклад")});
    auto parts = index.Split(first, dictionary);
    const std::string labels(parts.labels), values(parts.values);
    EXPECT_NE(values.find("зал "), std::string::npos) << values;
    EXPECT_NE(values.find("Магазин "), std::string::npos) << values;
    EXPECT_EQ(labels.find("зал"), std::string::npos) << labels;
    // Documents with the same tags keep one shape whatever their texts say.
    EXPECT_EQ(std::string(index.Split(second, dictionary).labels), labels);
}

}  // namespace
