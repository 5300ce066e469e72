#include "quillet/dump.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(HexText, BuffersToText) {
    const uchar bytes[] = {0x01, 0x0A, 0xFF};
    EXPECT_EQ(BufferToString(bytes, 3), "01 0A FF ");
    EXPECT_EQ(BufferToStr(bytes, 3), "010AFF");
    EXPECT_EQ(BufferToString(bytes, 0), "");
    EXPECT_EQ(BufferToStr(bytes, -1), "");
    EXPECT_EQ(BufferToString(nullptr, 3), "");
}

TEST(HexText, ArrayFormReadsPairsAfterDroppingWhiteSpace) {
    const struct {
        const char* text;
        int max;
        std::vector<uchar> bytes;
    } cases[] = {
        {" 0a\t1B e", 10, {0x0A, 0x1B}},  // the odd trailing e is ignored
        {" 0a\t1B e", 1, {0x0A}},
        {"0A1", 0, {}},
        {"zz0A", 5, {0x00, 0x0A}},  // a pair without a leading hex digit gives 0
        {"Az", 5, {0x0A}},          // a second non-digit leaves the first digit
        {"", 5, {}},
    };
    for (const auto& c : cases) {
        std::array<uchar, 8> out{};
        out.fill(0xEE);
        const int n = StringToBuffer(out.data(), c.max, c.text);
        ASSERT_EQ(n, static_cast<int>(c.bytes.size())) << c.text;
        EXPECT_EQ(std::vector<uchar>(out.begin(), out.begin() + n), c.bytes) << c.text;
        EXPECT_EQ(out[n], 0xEE) << c.text;
    }
    EXPECT_EQ(StringToBuffer(nullptr, 4, "0A"), 0);
}

TEST(HexText, TextFormKeepsAnOddLastDigit) {
    const struct {
        const char* text;
        std::vector<uchar> bytes;
    } cases[] = {
        {"0A 1B E", {0x0A, 0x1B, 0x0E}},
        {"\t 0a1b \r\n", {0x0A, 0x1B}},
        {"0A\t1B", {0x0A, 0x00, 0x0B}},  // inner tabs stay, "\t1" is not hex
        {"", {}},
    };
    for (const auto& c : cases) {
        std::array<uchar, 8> out{};
        const int n = StringToBuffer(out, c.text);
        ASSERT_EQ(n, static_cast<int>(c.bytes.size())) << c.text;
        EXPECT_EQ(std::vector<uchar>(out.begin(), out.begin() + n), c.bytes) << c.text;
    }
}

TEST(HexText, TextFormStopsAtTheOutputSize) {
    uchar out[3] = {0xEE, 0xEE, 0xEE};
    EXPECT_EQ(StringToBuffer(std::span<uchar>(out, 2), "01 02 03 04"), 2);
    EXPECT_EQ(out[1], 0x02);
    EXPECT_EQ(out[2], 0xEE);
    EXPECT_EQ(StringToBuffer(std::span<uchar>(), "01"), 0);  // no output: nothing read
}

std::vector<uchar> Sequence(std::size_t n, uchar first = 0) {
    std::vector<uchar> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<uchar>(first + i);
    return v;
}

TEST(DumpLines, LinesOfTwentyBytes) {
    const auto data = Sequence(20, 0x30);
    char address[16];
    char bytes[80];
    char chars[64];
    ASSERT_TRUE(GetDumpLines(data.data(), 20, 16, 16, 0, address, bytes, chars));
    EXPECT_STREQ(address, "0000");
    EXPECT_STREQ(bytes, "30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d 3e 3f");
    EXPECT_STREQ(chars, "0123456789:;<=>?");
    ASSERT_TRUE(GetDumpLines(data.data(), 20, 16, 16, 1, address, bytes, chars));
    EXPECT_STREQ(address, "0010");
    EXPECT_STREQ(bytes, "40 41 42 43");
    EXPECT_STREQ(chars, "@ABC");
    EXPECT_FALSE(GetDumpLines(data.data(), 20, 16, 16, 2, address, bytes, chars));
    EXPECT_STREQ(address, "0020");
    EXPECT_STREQ(bytes, "");
    EXPECT_STREQ(chars, "");
}

TEST(DumpLines, RadixesAndCharacters) {
    const uchar data[] = {0x00, 0x41, 0x8F, 0xE0, 0x7F, 0xC9};  // П р in code page 866, ╔
    char address[16] = "keep";
    char bytes[80];
    char chars[64];
    ASSERT_TRUE(GetDumpLines(data, 6, 3, 8, 1, address, bytes, chars));
    EXPECT_STREQ(address, "0003");
    EXPECT_STREQ(bytes, "340 177 311");
    EXPECT_STREQ(chars, "р.╔");
    ASSERT_TRUE(GetDumpLines(data, 6, 6, 10, 0, address, bytes, chars));
    EXPECT_STREQ(address, "0000");
    EXPECT_STREQ(bytes, "000 065 143 224 127 201");
    EXPECT_STREQ(chars, ".AПр.╔");
    std::strcpy(address, "keep");
    ASSERT_TRUE(GetDumpLines(data, 6, 6, 2, 0, address, bytes, chars));
    EXPECT_STREQ(address, "keep");  // an unknown radix prints no address and no bytes
    EXPECT_STREQ(bytes, "");
    EXPECT_STREQ(chars, ".AПр.╔");
}

TEST(DumpLines, EmptyDataAndBadSizesHaveNoLines) {
    const uchar data[] = {1};
    char address[16];
    char bytes[16];
    char chars[16];
    EXPECT_FALSE(GetDumpLines(data, 0, 16, 16, 0, address, bytes, chars));
    EXPECT_FALSE(GetDumpLines(data, 1, 0, 16, 0, address, bytes, chars));
    EXPECT_FALSE(GetDumpLines(data, 1, 16, 16, -1, address, bytes, chars));
    EXPECT_FALSE(GetDumpLines(nullptr, 1, 16, 16, 0, address, bytes, chars));
}

TEST(DumpLines, SmallBuffersAreFilledNotOverrun) {
    const uchar data[] = {0x8F, 0x8F, 0x8F, 0x8F};  // ПППП: two bytes each in UTF-8
    char address[3];
    char bytes[6];
    char chars[6] = "#####";
    ASSERT_TRUE(GetDumpLines(data, 4, 4, 16, 0, address, bytes, chars));
    EXPECT_STREQ(address, "00");
    EXPECT_STREQ(bytes, "8f 8f");
    EXPECT_STREQ(chars, "ПП");
}

TEST(FormatLines, BytesWithoutTheLastBlank) {
    const auto data = Sequence(20, 0x30);
    char out[80];
    ASSERT_TRUE(GetFormatLines(data.data(), 20, 16, 16, 1, out));
    EXPECT_STREQ(out, "40 41 42 43");
    ASSERT_TRUE(GetFormatLines(data.data(), 20, 2, 10, 0, out));
    EXPECT_STREQ(out, "048 049");
    EXPECT_FALSE(GetFormatLines(data.data(), 20, 16, 16, 2, out));
    EXPECT_STREQ(out, "");
    ASSERT_TRUE(GetFormatLines(data.data(), 20, 16, 3, 0, out));
    EXPECT_STREQ(out, "");
}

TEST(FormatLinesStr, GroupsOfATextLine) {
    const struct {
        const char* text;
        short group, groups, line;
        bool result;
        const char* out;
    } cases[] = {
        {"1234567890", 4, 2, 0, true, "1234 5678"},
        {"1234567890", 4, 2, 1, false, "90 "},
        {"1234567890", 4, 2, 2, false, ""},
        {"12345678", 4, 2, 0, true, "1234 5678"},
        {"12345678", 4, 2, 1, false, ""},
        {"1234567890", 3, 4, 0, true, "123 456 789 0"},
        {"abcdefghijklmnopqrst", 20, 1, 0, true, "abcdefghijklmnopqrst"},
        {"1234", 0, 2, 0, false, ""},
        {"1234", 2, 0, 0, false, ""},
        {nullptr, 2, 2, 0, false, ""},
    };
    for (const auto& c : cases) {
        char out[32] = "junk";
        EXPECT_EQ(GetFormatLinesStr(c.text, c.group, c.groups, c.line, out), c.result)
            << (c.text ? c.text : "null") << " line " << c.line;
        EXPECT_STREQ(out, c.out) << (c.text ? c.text : "null") << " line " << c.line;
    }
}

TEST(FormatLinesStr, CutToTheBuffer) {
    char out[6];
    EXPECT_TRUE(GetFormatLinesStr("1234567890", 4, 2, 0, out));
    EXPECT_STREQ(out, "1234 ");
}

}  // namespace
