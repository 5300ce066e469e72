#include "quillet/text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// ---- Trimming ------------------------------------------------------------------------------

using TrimFn = char* (*)(char*);
using TrimStringFn = std::string& (*)(std::string&);

struct TrimCase {
    const char* name;
    TrimFn fn;
    TrimStringFn stringFn;
    std::string in;
    std::string out;
};

TEST(Trim, InPlaceEditsOfCharArraysAndStrings) {
    const TrimCase cases[] = {
        {"trim", trim, trim, "\n\tab d \t", "ab d"},
        {"trim", trim, trim, "   ", ""},
        {"trim", trim, trim, "", ""},
        {"trim", trim, trim, "\r x \r", "\r x \r"},  // carriage returns stay
        {"trim_all", trim_all, trim_all, "\n\tab d \t", "abd"},
        {"trim_all", trim_all, trim_all, " a\n\tb ", "a\nb"},
        {"trim_all_ex", trim_all_ex, trim_all_ex, " 0a\t1B\r\n e\x7f", "0a1Be"},
        {"trim_all_ex", trim_all_ex, trim_all_ex, "Я я", "Яя"},  // bytes above 127 stay
        {"trim_all_exex", trim_all_exex, trim_all_exex, " a-b_C9!Я\t", "abC9"},
        {"strch", strch, strch,
         "a\x01"
         "b\x7f\x80",
         "a#b##"},
        {"strch", strch, strch, "ФН в.2.17 сер.Ж", "## #.2.17 ###.#"},  // a sign a letter
        {"strch", strch, strch, "a\xD0", "a#"},  // a cut sequence is one sign
    };
    for (const auto& c : cases) {
        std::array<char, 32> buf{};
        std::strcpy(buf.data(), c.in.c_str());
        EXPECT_EQ(c.fn(buf.data()), buf.data()) << c.name;
        EXPECT_EQ(std::string(buf.data()), c.out) << c.name << " of '" << c.in << "'";
        std::string s = c.in;
        EXPECT_EQ(c.stringFn(s), c.out) << c.name << " of '" << c.in << "'";
    }
}

TEST(Trim, NullTextIsReturnedUnchanged) {
    EXPECT_EQ(trim(nullptr), nullptr);
    EXPECT_EQ(strch(nullptr), nullptr);
}

// ---- NStr ----------------------------------------------------------------------------------

struct NStrCase {
    const char* text;
    const char* delimiters;
    int index;
    char skip;
    char quote;
    const char* token;  // null: no such token
    const char* record;
};

TEST(NStr, IndexedTokens) {
    const NStrCase cases[] = {
        {"a,,b", ",", 0, 0, 0, "a", ""},
        {"a,,b", ",", 1, 0, 0, "b", ",,"},
        {"a,,b", ",", 2, 0, 0, nullptr, ""},
        {",a", ",", 0, 0, 0, "a", ","},
        {"a; b;c", "; ", 1, 0, 0, "b", "; "},
        {"a; b;c", "; ", 2, 0, 0, "c", ";"},
        {"", ",", 0, 0, 0, nullptr, ""},
        {",,,", ",", 0, 0, 0, nullptr, ""},
        {"abc", ",", -1, 0, 0, nullptr, ""},
        // A token that is just the skip character does not count.
        {"a,-,b", ",", 1, '-', 0, "b", ","},
        {"-,a", ",", 0, '-', 0, "a", ","},
        {"a,--,b", ",", 1, '-', 0, "--", ","},
        // Quotes (the quote must be a delimiter too) keep delimiters inside one token.
        {"\"a,b\",c", ",\"", 0, 0, '"', "\"a,b\"", ""},
        {"\"a,b\",c", ",\"", 1, 0, '"', "c", ","},
        {"x,ab\"c,d\"", ",\"", 1, 0, '"', "ab\"c,d\"", ","},
        {"x,\"a,b", ",\"", 1, 0, '"', "\"a,b", ","},  // unclosed quote runs to the end
        {"\"a,b\",c", ",\"", 1, 0, 0, "b", ","},      // without a quote character
    };
    for (const auto& c : cases) {
        char token[16] = "junk";
        char record[8] = "junk";
        const char* result = NStr(token, c.text, c.delimiters, record, c.index, c.skip, c.quote);
        if (c.token == nullptr) {
            EXPECT_EQ(result, nullptr) << c.text << " #" << c.index;
            continue;
        }
        ASSERT_EQ(result, token) << c.text << " #" << c.index;
        EXPECT_STREQ(token, c.token) << c.text << " #" << c.index;
        EXPECT_STREQ(record, c.record) << c.text << " #" << c.index;
    }
}

TEST(NStr, NullInputsAndNoRecord) {
    char token[8];
    EXPECT_EQ(NStr(token, nullptr, ",", nullptr, 0, 0, 0), nullptr);
    EXPECT_STREQ(NStr(token, "a b", " ", nullptr, 1, 0, 0), "b");
    EXPECT_EQ(NStr(nullptr, 0, "a", ",", nullptr, 0, 0, 0, 0), nullptr);
}

TEST(NStr, LongTokensAndRecordsAreCut) {
    char token[4];
    char record[3];
    EXPECT_STREQ(NStr(token, "x,,,,abcdef", ",", record, 1, 0, 0), "abc");
    EXPECT_STREQ(record, ",,");
    char tiny[5];
    EXPECT_STREQ(NStr(tiny, "aЯЯ", ",", nullptr, 0, 0, 0), "aЯ");
    EXPECT_STREQ(NStr(token, "aЯЯ", ",", nullptr, 0, 0, 0), "aЯ");
    char two[3];
    EXPECT_STREQ(NStr(two, "aЯ", ",", nullptr, 0, 0, 0), "a");  // Я would be cut in half
}

// ---- NStr1 ---------------------------------------------------------------------------------

TEST(NStr1, ReturnsTheTokensOneByOne) {
    const char* cursor = "a;b";
    char token[8];
    char record[8];
    EXPECT_STREQ(NStr1(token, cursor, ";", record), "a");
    EXPECT_STREQ(cursor, "b");
    EXPECT_STREQ(NStr1(token, cursor, ";", record), "b");
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(NStr1(token, cursor, ";", record), nullptr);
}

TEST(NStr1, RecordsTheDelimitersBeforeEachToken) {
    const char* cursor = ";, a,,b;";
    char token[8];
    char record[8];
    EXPECT_STREQ(NStr1(token, cursor, ";, ", record), "a");
    EXPECT_STREQ(record, ";, ");
    EXPECT_STREQ(NStr1(token, cursor, ";, ", record), "b");
    EXPECT_STREQ(record, ",");  // the first comma ended "a" and was passed over
    EXPECT_EQ(NStr1(token, cursor, ";, ", nullptr), nullptr);  // only delimiters left
}

TEST(NStr1, EmptyAndCutTokens) {
    const char* empty = "";
    char token[3];
    EXPECT_EQ(NStr1(token, empty, ";", nullptr), nullptr);
    const char* cursor = "abcd;e";
    EXPECT_STREQ(NStr1(token, cursor, ";", nullptr), "ab");
    EXPECT_STREQ(cursor, "e");
}

// ---- Bytes and characters -------------------------------------------------------------------

TEST(CnToAscii, NibblesBecomeCharacters) {
    const uchar bcd[] = {0x12, 0x9A, 0xEF, 0xF0};
    char out[9] = "********";
    cn_to_ascii(bcd, 4, out);
    EXPECT_EQ(std::string(out, 8), std::string("129:>  0", 8));
}

TEST(CnToAscii, WritesNoTerminatorAndOnlyWholePairs) {
    const uchar bcd[] = {0x12, 0x34};
    char out[4] = {'#', '#', '#', '#'};
    cn_to_ascii(bcd, 2, out, 3);
    EXPECT_EQ(std::string(out, 4), "12##");
}

TEST(SetDefault, FillsTheIdentity) {
    std::array<uchar, 256> table{};
    SetDefault(table);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(table[i], i);
}

TEST(CopyBounded, CutsBeforeAWholeCharacter) {
    const struct {
        std::size_t capacity;
        const char* out;
    } cases[] = {{1, ""}, {2, "a"}, {3, "a"}, {4, "aЯ"}, {5, "aЯ"}, {6, "aЯ"}, {7, "aЯ€"}};
    for (const auto& c : cases) {
        char buf[8];
        EXPECT_EQ(CopyBounded("aЯ€", buf, c.capacity), std::strlen(c.out)) << c.capacity;
        EXPECT_STREQ(buf, c.out) << c.capacity;
    }
    char buf[3];
    EXPECT_EQ(CopyBounded("\x80\x81\x82", buf, sizeof buf), 2u);  // not UTF-8: cut as bytes
    EXPECT_EQ(CopyBounded("x", buf, 0), 0u);
}

}  // namespace
