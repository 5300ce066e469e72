#include "quillet/codecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uchar>;

TEST(PackedBcd, WritesDigitsRightAlignedAndDropsWhatDoesNotFit) {
    struct Row {
        std::uint64_t value;
        short len;
        Bytes expected;
    };
    const Row rows[] = {
        {1234, 3, {0x00, 0x12, 0x34}},
        {123456, 2, {0x34, 0x56}},
        {0, 2, {0x00, 0x00}},
        {999999999999ull, 7, {0x00, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99}},
    };
    for (const Row& r : rows) {
        Bytes out(r.len, 0xEE);
        int2pck(r.value, out.data(), r.len);
        EXPECT_EQ(out, r.expected) << r.value;
    }
    uchar untouched = 0xEE;
    int2pck(5, &untouched, 0);
    EXPECT_EQ(untouched, 0xEE);
}

TEST(PackedBcd, ReadsDigitsAndFlagsNibblesAboveNine) {
    struct Row {
        Bytes in;
        std::uint64_t value;
        bool ok;
    };
    const Row rows[] = {
        {{0x00, 0x12, 0x34}, 1234, true},
        {{0x1F}, 25, false},  // F counts with its face value 15
        {{0x00, 0x00, 0x00, 0x01, 0x23, 0x4A}, 12350, false},
        {{0x09, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99},
         9999999999999999999ull,
         true},
    };
    for (const Row& r : rows) {
        std::uint64_t v = 77;
        EXPECT_EQ(pck2int(r.in.data(), static_cast<short>(r.in.size()), v), r.ok);
        EXPECT_EQ(v, r.value);
    }
    std::uint64_t v = 77;
    EXPECT_TRUE(pck2int(nullptr, 0, v));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(pck2int(nullptr, -3, v));
}

TEST(PackedBcd, TextFormShowsBlanksAndTwoDigitNibbles) {
    char out[32];
    const uchar a[] = {0x12, 0x34, 0x5F};
    EXPECT_TRUE(bcd2str(a, 3, out));
    EXPECT_STREQ(out, "12345 ");
    const uchar b[] = {0xAE};
    EXPECT_TRUE(bcd2str(b, 1, out));
    EXPECT_STREQ(out, "1014");
    EXPECT_TRUE(bcd2str(nullptr, 0, out));
    EXPECT_STREQ(out, "");
    // Bounded form: "12345 " needs 7 bytes.
    EXPECT_TRUE(bcd2str(a, 3, out, 7));
    EXPECT_FALSE(bcd2str(a, 3, out, 6));
    EXPECT_STREQ(out, "");
}

TEST(PackedBcd, HexPairsFromText) {
    struct Row {
        const char* text;
        ushort len;
        bool ok;
        Bytes expected;
    };
    const Row rows[] = {
        {"12 4", 4, true, {0x12, 0xF4}},
        {"12 4", 3, false, {}},  // odd length
        {"123456789012345678", 18, false, {}},
        {"0123456789ABCDEF", 16, true, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
        {"x1", 2, true, {0xFF}},  // a pair that does not start with a hex digit
        {"1x", 2, true, {0x01}},  // second character not a hex digit: the first digit
        {"ab", 2, true, {0xAB}},
        {"1", 2, true, {0x01}},  // a text shorter than the length ends at its terminator
        {"", 4, true, {0xFF, 0xFF}},
    };
    for (const Row& r : rows) {
        Bytes out(8, 0xEE);
        EXPECT_EQ(str2bcd(r.text, r.len, out.data()), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + r.len / 2), r.expected) << r.text;
        } else {
            EXPECT_EQ(out, Bytes(8, 0xEE)) << r.text;  // untouched
        }
    }
    uchar two[2];
    EXPECT_FALSE(str2bcd("123456", 6, two, sizeof two));
    EXPECT_TRUE(str2bcd("1234", 4, two, sizeof two));
}

TEST(Vlq, EncodesBigEndianBase128) {
    struct Row {
        std::uint64_t value;
        Bytes expected;
    };
    const Row rows[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {300, {0x82, 0x2C}},
        {(1ull << 56) - 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Row& r : rows) {
        uchar out[10];
        ushort count = 0;
        int2vlq(r.value, out, &count);
        EXPECT_EQ(Bytes(out, out + count), r.expected) << r.value;
        std::uint64_t back = 0;
        ushort used = 0;
        EXPECT_TRUE(vlq2int(out, &used, back));
        EXPECT_EQ(back, r.value);
        EXPECT_EQ(used, count);
    }
}

TEST(Vlq, LimitsOfTheWriters) {
    uchar out[10] = {};
    ushort count = 99;
    int2vlq(1ull << 56, out, &count);  // needs 9 bytes: the classic form writes nothing
    EXPECT_EQ(count, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(int2vlq(std::numeric_limits<std::uint64_t>::max(), out, sizeof out, &count));
    EXPECT_EQ(count, 10);
    EXPECT_EQ(out[0], 0x81);
    EXPECT_FALSE(int2vlq(300, out, 1, &count));
    EXPECT_EQ(count, 0);
}

TEST(Vlq, BoundedReaderStopsAtTheEndOfTheData) {
    const uchar noEnd[] = {0x81, 0x80, 0x80};
    std::uint64_t v = 0;
    ushort used = 0;
    EXPECT_FALSE(vlq2int(noEnd, sizeof noEnd, &used, v));
    EXPECT_EQ(used, 3);
    EXPECT_FALSE(vlq2int(noEnd, 0, &used, v));
    EXPECT_EQ(used, 0);
    const uchar ok[] = {0x82, 0x2C, 0x99};
    EXPECT_TRUE(vlq2int(ok, sizeof ok, &used, v));
    EXPECT_EQ(v, 300u);
    EXPECT_EQ(used, 2);
}

TEST(FixedWidth, BigAndLittleEndianOfAtMostEightBytes) {
    const uchar in[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    EXPECT_EQ(unpack_bin(in, 3), 0x010203u);
    EXPECT_EQ(unpack_bin1(in, 3), 0x030201u);
    EXPECT_EQ(unpack_bin(in, 10), 0x0102030405060708u);  // the first 8 bytes, not the last
    EXPECT_EQ(unpack_bin1(in, 10), 0x0807060504030201u);
    EXPECT_EQ(unpack_bin(in, 0), 0u);
    EXPECT_EQ(unpack_bin1(in, -1), 0u);

    uchar out[10];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(pack_bin(out, 3, 0x11223344), out);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x22, 0x33, 0x44, 0xEE}));
    std::memset(out, 0xEE, sizeof out);
    pack_bin(out, 10, 0x0102030405060708);
    EXPECT_EQ(Bytes(out, out + 10), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE}));
    pack_bin(out, 0, 1);
    EXPECT_EQ(out[0], 1);

    EXPECT_EQ(iton(0x1234), 0x3412);
    EXPECT_EQ(lton(0x12345678u), 0x78563412u);
}

TEST(Numbers, PowersSizesAndDecimals) {
    EXPECT_EQ(degree(10, 3), 1000u);
    EXPECT_EQ(degree(10, 0), 1u);
    EXPECT_EQ(degree(7, -2), 1u);
    EXPECT_EQ(degree(2, 64), 0u);  // wraps
    EXPECT_EQ(GetIntLen(0), 1);
    EXPECT_EQ(GetIntLen(255), 1);
    EXPECT_EQ(GetIntLen(256), 2);
    EXPECT_EQ(GetIntLen(1ull << 32), 5);
    EXPECT_EQ(GetIntLen(~0ull), 8);

    EXPECT_EQ(GetPointPos(12.5), 1);
    EXPECT_EQ(GetPointPos(0.125), 3);
    EXPECT_EQ(GetPointPos(7.0), 0);
    EXPECT_EQ(GetPointPos(-2.5), 0);
    EXPECT_EQ(GetPointPos(std::nan("")), 0);
    EXPECT_EQ(GetPointPos(INFINITY), 0);
    EXPECT_LT(GetPointPos(0.1), 400);  // ends even where the decimal form never does

    EXPECT_EQ(FloatToInt(12.34), 1234);
    EXPECT_EQ(FloatToInt(-12.34), -12);
    EXPECT_EQ(FloatToInt(std::nan("")), 0);
    EXPECT_EQ(FloatToInt(1e300), std::numeric_limits<std::int64_t>::max());

    EXPECT_DOUBLE_EQ(dround(1.005), 1.00);  // 1.005 is stored just below: "%.2f" rounds down
    EXPECT_DOUBLE_EQ(dround(2.675), 2.67);
    EXPECT_DOUBLE_EQ(dround(1.2345), 1.23);
    EXPECT_DOUBLE_EQ(dround(-0.125), -0.12);
    EXPECT_DOUBLE_EQ(dround(1e300), 1e300);  // beyond 39 characters: still no overflow
}

TEST(Bits, OneBasedBitNumbers) {
    uchar b = 0;
    SetBitVal(&b, 1, true);
    SetBitVal(&b, 8, true);
    EXPECT_EQ(b, 0x81);
    SetBitVal(&b, 0, true);
    SetBitVal(&b, 9, true);
    EXPECT_EQ(b, 0x81);
    SetBitVal(&b, 8, false);
    EXPECT_EQ(b, 0x01);

    ulong32 w = 0xFFFFFFFFu;
    SetBitVal(&w, 1, false);
    EXPECT_EQ(w, 0xFFFFFFFEu);
    SetBitVal(&w, 33, false);
    EXPECT_EQ(w, 0xFFFFFFFEu);
    w = 0;
    SetBitVal(&w, 32, true);
    EXPECT_EQ(w, 0x80000000u);
    EXPECT_TRUE(GetBitVal(w, 32));
    EXPECT_FALSE(GetBitVal(w, 31));
    EXPECT_FALSE(GetBitVal(w, 0));
    EXPECT_FALSE(GetBitVal(w, 33));

    EXPECT_EQ(GetBitsVal(0xB4, 3, 3), 5);
    EXPECT_EQ(GetBitsVal(0xB4, 3, 0), 1);  // count 0: the single bit
    EXPECT_EQ(GetBitsVal(0xB4, 1, 1), 0);
    EXPECT_EQ(GetBitsVal(0xB4, 1, 8), 0xB4);
    EXPECT_EQ(GetBitsVal(0xB4, 0, 3), 0);
    EXPECT_EQ(GetBitsVal(0xB4, 40, 3), 0);
}

TEST(DigitTexts, CheckDigit) {
    EXPECT_TRUE(checkDigit(""));
    EXPECT_TRUE(checkDigit(" 12\t3"));
    EXPECT_TRUE(checkDigit(std::string(32, '7').c_str()));
    EXPECT_FALSE(checkDigit(std::string(33, '7').c_str()));
    EXPECT_FALSE(checkDigit("12a"));
    EXPECT_FALSE(checkDigit(nullptr));
}

TEST(DigitTexts, RegistrationNumberCheckDigit) {
    // Luhn over "00000000010" + "7707083893", positions 0, 2, ... doubled.
    char reg[17] = "0000000001000000";
    const int digit = ChckRegNum(reg, "7707083893");
    int sum = 0;
    const std::string seq = std::string("00000000010") + "7707083893";
    for (int i = 0; i < 21; ++i) {
        int v = seq[i] - '0';
        if (i % 2 == 0) v = v * 2 > 9 ? v * 2 - 9 : v * 2;
        sum += v;
    }
    EXPECT_EQ(digit, (10 - sum % 10) % 10);
    EXPECT_EQ(reg[11], digit);  // the value, not a character
    EXPECT_EQ(reg[12], '0');

    char small[8] = "123";
    EXPECT_EQ(ChckRegNum(small, sizeof small, "1"), -1);
    EXPECT_STREQ(small, "123");
    char shortText[12] = "1";  // missing characters count as 0
    const int d = ChckRegNum(shortText, sizeof shortText, "");
    EXPECT_EQ(d, (10 - 2 % 10) % 10);
    EXPECT_GE(ChckRegNum(reg, "ZZZZZZZZZZ"), 0);
    EXPECT_LE(ChckRegNum(reg, "ZZZZZZZZZZ"), 9);
}

TEST(BaseConversion, Examples) {
    struct Row {
        const char* text;
        int from, to;
        const char* expected;
    };
    const Row rows[] = {
        {"255", 10, 16, "FF"},
        {"FF", 16, 2, "11111111"},
        {"64", 10, 65, "~"},
        {"0", 10, 16, "0"},
        {"", 10, 16, "0"},
        {"2147483647", 10, 16, "7FFFFFFF"},
        {"4294967296", 10, 10, "0"},               // wraps modulo 2^32 instead of overflowing
        {"99999999999999999999", 10, 2, nullptr},  // only: no crash, some text
    };
    for (const Row& r : rows) {
        char* out = NSconvert(r.text, r.from, r.to);
        ASSERT_NE(out, nullptr) << r.text;
        if (r.expected) {
            EXPECT_STREQ(out, r.expected) << r.text;
        }
        EXPECT_LE(std::strlen(out), 32u);
        std::free(out);
    }
    EXPECT_EQ(NSconvert("1", 1, 10), nullptr);
    EXPECT_EQ(NSconvert("1", 10, 66), nullptr);
    EXPECT_EQ(NSconvert(nullptr, 10, 10), nullptr);
}

}  // namespace
