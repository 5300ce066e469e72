#include "quillet/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// The Russian alphabet in order, with the byte each code page gives it. The rows are derived from
// the code pages' published layouts (866: А-п at 0x80, р-я at 0xE0, Ё/ё at 0xF0/0xF1;
// 1251: А-я at 0xC0, Ё at 0xA8, ё at 0xB8), not from the conversion tables under test.
struct Letter {
    std::string utf8;
    unsigned char cp866;
    unsigned char cp1251;
};

std::vector<Letter> Alphabet() {
    std::vector<Letter> rows;
    const std::string_view upper = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
    const std::string_view lower = "абвгдежзийклмнопрстуфхцчшщъыьэюя";
    for (int i = 0; i < 32; ++i) {
        rows.push_back({std::string(upper.substr(2 * i, 2)), static_cast<unsigned char>(0x80 + i),
                        static_cast<unsigned char>(0xC0 + i)});
        rows.push_back({std::string(lower.substr(2 * i, 2)),
                        static_cast<unsigned char>(i < 16 ? 0xA0 + i : 0xE0 + i - 16),
                        static_cast<unsigned char>(0xE0 + i)});
    }
    rows.push_back({"Ё", 0xF0, 0xA8});
    rows.push_back({"ё", 0xF1, 0xB8});
    rows.push_back({"№", 0xFC, 0xB9});
    return rows;
}

TEST(CodePage, EveryLetterBothWaysIn866) {
    for (const auto& l : Alphabet()) {
        const std::string byte(1, static_cast<char>(l.cp866));
        EXPECT_EQ(Cp866ToUtf8(byte), l.utf8) << l.utf8;
        EXPECT_EQ(Utf8ToCp866(l.utf8), byte) << l.utf8;
    }
}

TEST(CodePage, EveryLetterBothWaysIn1251) {
    for (const auto& l : Alphabet()) {
        const std::string byte(1, static_cast<char>(l.cp1251));
        EXPECT_EQ(Cp1251ToUtf8(byte), l.utf8) << l.utf8;
        EXPECT_EQ(Utf8ToCp1251(l.utf8), byte) << l.utf8;
    }
}

TEST(CodePage, AsciiPassesUnchanged) {
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
    EXPECT_EQ(Cp866ToUtf8(ascii), ascii);
    EXPECT_EQ(Utf8ToCp866(ascii), ascii);
    EXPECT_EQ(Cp1251ToUtf8(ascii), ascii);
    EXPECT_EQ(Utf8ToCp1251(ascii), ascii);
}

TEST(CodePage, EveryUpperByteSurvivesTheRoundTrip) {
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToCp866(Cp866ToUtf8(byte)), byte) << std::hex << b;
        if (b != 0x98) {
            EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(byte)), byte) << std::hex << b;
        }
    }
}

TEST(CodePage, SymbolsOutsideTheLetters) {
    EXPECT_EQ(Cp866ToUtf8("\xC9\xCD\xBB"), "╔═╗");
    EXPECT_EQ(Cp866ToUtf8("\xFF"), "\u00A0");
    EXPECT_EQ(Cp1251ToUtf8("\x88\x96\xAB\xBB"), "€–«»");
    EXPECT_EQ(Utf8ToCp1251("€–«»"), "\x88\x96\xAB\xBB");
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "?");  // undefined in Windows-1251
}

TEST(CodePage, MissingCharactersBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToCp866("€ 5"), "? 5");
    EXPECT_EQ(Utf8ToCp1251("╔"), "?");
    EXPECT_EQ(Utf8ToCp866("a😀b"), "a?b");
    EXPECT_EQ(Utf8ToCp1251("\u00E9"), "?");
}

TEST(CodePage, InvalidUtf8IsReplacedBytewise) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"\xFF", "?"},
        {"a\x80z", "a?z"},  // lone continuation byte
        {"\xD0", "?"},      // truncated at the end
        {"\xD0"
         "A",
         "?A"},                        // lead byte followed by ASCII
        {"\xC0\xAF", "??"},            // overlong '/'
        {"\xED\xA0\x80", "???"},       // surrogate
        {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCp866(c.in), c.out);
        EXPECT_EQ(Utf8ToCp1251(c.in), c.out);
        char buf[16];
        EXPECT_EQ(Utf8CopyBounded(c.in, buf, sizeof buf), c.out.size());
        EXPECT_EQ(std::string(buf), c.out);
    }
}

TEST(CodePage, StopsAtTheFirstNul) {
    const char field[8] = {'\x8F', '\xE0', 'x', 0, 'y', 0, 0, 0};
    EXPECT_EQ(Cp866ToUtf8(std::string_view(field, sizeof field)), "Прx");
    EXPECT_EQ(Utf8ToCp866(std::string_view("Я\0Я", 5)), "\x9F");
}

// Buffer forms: capacity counts the terminator; a character that does not fit whole is dropped.
TEST(CodePage, BufferCapacityEdges) {
    const struct {
        std::size_t capacity;
        std::string out;
    } cases[] = {
        {1, ""}, {2, "a"}, {3, "a"}, {4, "aЯ"}, {6, "aЯ"}, {7, "aЯ╗"}, {64, "aЯ╗b"},
    };
    const std::string cp866 =
        "a\x9F\xBB"
        "b";  // a, Я (2 bytes), ╗ (3 bytes), b
    for (const auto& c : cases) {
        char buf[64];
        std::string(sizeof buf, '#').copy(buf, sizeof buf);
        const std::size_t n = Cp866ToUtf8(cp866, buf, c.capacity);
        EXPECT_EQ(n, c.out.size()) << c.capacity;
        EXPECT_EQ(std::string(buf), c.out) << c.capacity;
        if (c.capacity < sizeof buf) {
            EXPECT_EQ(buf[c.capacity], '#') << "wrote past capacity";
        }
        EXPECT_EQ(Utf8CopyBounded("aЯ╗b", buf, c.capacity), c.out.size()) << c.capacity;
        EXPECT_EQ(std::string(buf), c.out) << c.capacity;
    }
}

TEST(CodePage, ZeroCapacityWritesNothing) {
    char buf[2] = {'#', '#'};
    EXPECT_EQ(Cp866ToUtf8("\x80", buf, 0), 0u);
    EXPECT_EQ(Utf8ToCp1251("Я", buf, 0), 0u);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(Utf8ToCp866("Я", nullptr, 5), 0u);
}

TEST(CodePage, EightBitTargetsFillExactly) {
    char buf[4];
    EXPECT_EQ(Utf8ToCp866("Привет", buf, sizeof buf), 3u);
    EXPECT_EQ(std::string(buf), "\x8F\xE0\xA8");
    EXPECT_EQ(Utf8ToCp1251("Ёж", buf, 3), 2u);
    EXPECT_EQ(std::string(buf), "\xA8\xE6");
}

}  // namespace
