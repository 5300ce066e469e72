#include "quillet/params.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "environment.h"
#include "quillet/checksum.h"
#include "quillet/codecs.h"
#include "quillet/datetime.h"
#include "quillet/regional.h"

namespace {

using Bytes = std::vector<uchar>;

// A field followed by the two CRC bytes that end every answer buffer.
Bytes Frame(Bytes field) {
    field.push_back(0xC1);
    field.push_back(0xC2);
    return field;
}

Bytes LittleEndian(std::uint64_t v, int n) {
    Bytes b;
    for (int i = 0; i < n; ++i, v >>= 8) b.push_back(static_cast<uchar>(v));
    return b;
}

struct TextRead {
    int result;
    std::string text;
    ushort size;
    long advance;
};

TextRead ReadText(Bytes buf, uchar type, ushort size = 0, int radix = 10, uchar oem = 0) {
    uchar* cursor = buf.data();
    char out[512];
    std::memset(out, 'x', sizeof out);
    const int r = _GetParam(buf.data(), static_cast<ushort>(buf.size()), &cursor,
                            reinterpret_cast<uchar*>(out), sizeof out, &oem, type, size, radix);
    return {r, std::string(out, strnlen(out, sizeof out)), size, long(cursor - buf.data())};
}

class Readers : public ::testing::Test {
protected:
    void SetUp() override { quillet::SetRegionalSettings({}); }
    void TearDown() override { quillet::SetRegionalSettings({}); }
};

TEST_F(Readers, TextOfNumbersAmountsAndDates) {
    struct Row {
        const char* what;
        Bytes field;
        uchar type;
        ushort size;
        int radix;
        int result;
        std::string text;
        ushort sizeOut;
        long advance;
    };
    const Row rows[] = {
        {"word LE", {0x34, 0x12}, 33, 0, 10, 0, "4660", 2, 2},
        {"word BE", {0x34, 0x12}, 34, 0, 10, 0, "13330", 2, 2},
        {"byte hex", {0xFF}, 32, 0, 16, 0, "ff", 1, 1},
        {"byte code 2", {0x07}, 2, 0, 10, 0, "7", 1, 1},
        {"dword LE", {0x78, 0x56, 0x34, 0x12}, 49, 0, 16, 0, "12345678", 4, 4},
        {"dword top bit", {0xFF, 0xFF, 0xFF, 0xFF}, 22, 0, 10, 0, "4294967295", 4, 4},
        {"dword BE", {0x12, 0x34, 0x56, 0x78}, 65, 0, 10, 0, "305419896", 4, 4},
        {"uint24 BE", {0x01, 0x02, 0x03}, 48, 0, 10, 0, "66051", 3, 3},
        {"size beyond natural", {0x34, 0x12, 0x00}, 33, 3, 10, 0, "4660", 3, 3},
        {"bcd amount", {0, 0, 0, 0x01, 0x23, 0x45}, 10, 0, 10, 0, "123,45", 6, 6},
        {"bcd", {0, 0, 0, 0x01, 0x23, 0x45}, 6, 0, 10, 0, "12345", 6, 6},
        {"bcd nibble A", {0, 0, 0, 0x01, 0x23, 0x4A}, 6, 0, 10, 519, "12350", 6, 6},
        {"bcd 3 bytes", {0x01, 0x23, 0x45}, 6, 3, 10, 0, "12345", 3, 3},
        {"amount", {0x39, 0x30, 0x00}, 11, 3, 10, 0, "123,45", 3, 3},
        {"amount size 0", {0x39, 0x30, 0x00}, 14, 0, 10, 519, "", 0, 0},
        {"decimal p=2", {0x02, 0x39, 0x30}, 12, 3, 10, 0, "123,45", 3, 3},
        {"decimal p=0", {0x00, 0x05}, 16, 2, 10, 0, "5,00", 2, 2},
        {"decimal p=12", {12, 0x00, 0x10, 0xA5, 0xD4, 0xE8}, 12, 6, 10, 0, "1,00", 6, 6},
        {"decimal p=40", {40, 0x39, 0x30}, 12, 3, 10, 519, "", 3, 0},
        {"decimal size 0", {0x02, 0x39, 0x30}, 16, 0, 10, 519, "", 0, 0},
        {"vlq amount", {0x82, 0x2C}, 13, 0, 10, 0, "3,00", 2, 2},
        {"vlq 7 bytes",
         {0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
         13,
         0,
         10,
         519,
         "43980465111,05",
         7,
         7},
        {"vlq 7 bytes allowed",
         {0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
         13,
         7,
         10,
         0,
         "43980465111,05",
         7,
         7},
        {"vlq without end", {0x81, 0x80, 0x80}, 13, 0, 10, 519, "163,84", 3, 3},
        {"fixed 48", {0, 0, 0, 0, 0, 0}, 52, 0, 10, 0, "00.00000000", 6, 6},
        {"fixed 40", LittleEndian(5575222200, 5), 54, 0, 10, 0, "55.75222200", 5, 5},
        {"fixed 64", LittleEndian(100000001, 8), 68, 0, 10, 0, "01.00000001", 8, 8},
        {"fixed 64, top bit set", LittleEndian(0x8000000000000000, 8), 68, 0, 10, 0,
         "92233720368.54775808", 8, 8},
        {"fixed 64, erased memory", LittleEndian(0xFFFFFFFFFFFFFFFF, 8), 68, 0, 10, 0,
         "184467440737.09551615", 8, 8},
        {"bcd date", {0x21, 0x05, 0x19}, 7, 0, 10, 0, "19.05.2021", 3, 3},
        {"bcd date 30 Feb", {0x21, 0x02, 0x30}, 7, 0, 10, 0, "30.12.1899", 3, 3},
        {"plain date", {21, 5, 19}, 26, 0, 10, 0, "19.05.2021", 3, 3},
        {"date of 5", {21, 5, 19, 12, 34}, 31, 0, 10, 0, "19.05.2021", 5, 5},
        {"FN date-time", {21, 5, 19, 12, 34}, 51, 0, 10, 0, "19.05.2021 12:34", 5, 5},
        {"FN hour 25", {21, 5, 19, 25, 0}, 51, 0, 10, 0, "30.12.1899 00:00", 5, 5},
        {"NKM time", {0x12, 0x34, 0x56}, 67, 0, 10, 0, "12:34:56", 3, 3},
        {"unix", LittleEndian(1621425600, 4), 66, 0, 10, 0, "19.05.2021 12:00:00", 4, 4},
    };
    for (const Row& r : rows) {
        const TextRead got = ReadText(Frame(r.field), r.type, r.size, r.radix);
        EXPECT_EQ(got.result, r.result) << r.what;
        if (r.result == 0 || !r.text.empty()) {
            EXPECT_EQ(got.text, r.text) << r.what;
        }
        EXPECT_EQ(got.size, r.sizeOut) << r.what;
        EXPECT_EQ(got.advance, r.advance) << r.what;
    }
}

TEST_F(Readers, AmountsUseTheRegionalDecimalSeparator) {
    quillet::SetRegionalSettings({'.', ':', '.', "DD.MM.YYYY"});
    EXPECT_EQ(ReadText(Frame({0, 0, 0, 0x01, 0x23, 0x45}), 10).text, "123.45");
}

TEST_F(Readers, LocalUnixTime) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    tavrel::testing::SetEnvironment("TZ", "MSK-3");
    const TextRead got = ReadText(Frame(LittleEndian(1621425600, 4)), 57);
    TDateTime t;
    Bytes buf = Frame(LittleEndian(1621425600, 4));
    uchar* cursor = buf.data();
    const int r = _GetParam(buf.data(), static_cast<ushort>(buf.size()), &cursor, t, 57);
    tavrel::testing::SetEnvironment("TZ", old ? saved.c_str() : nullptr);
    EXPECT_EQ(got.text, "19.05.2021 15:00:00");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(cursor - buf.data(), 4);
    EXPECT_EQ(quillet::FormatDateTime("DD/MM/YYYY HH:MM:SS", t), "19.05.2021 15:00:00");
}

TEST_F(Readers, TextAndByteStrings) {
    // Five bytes of room: copied and terminated.
    TextRead got = ReadText(Frame({'A', 'B', 'C', 'D', 'E'}), 1);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.text, "ABCDE");
    EXPECT_EQ(got.size, 5);
    EXPECT_EQ(got.advance, 5);
    // Code page 866 "Приве" converted to UTF-8 when the OEM flag is set.
    const Bytes cp866 = {0x8F, 0xE0, 0xA8, 0xA2, 0xA5};
    EXPECT_EQ(ReadText(Frame(cp866), 1, 0, 10, 1).text, "Приве");
    EXPECT_EQ(ReadText(Frame(cp866), 1, 0, 10, 0).text, std::string(cp866.begin(), cp866.end()));
    // A text shorter than requested at the end yields what is there.
    got = ReadText(Frame({'1', '2'}), 8, 16);
    EXPECT_EQ(got.text, "12");
    EXPECT_EQ(got.size, 2);
    // Byte strings are copied without a terminator.
    got = ReadText(Frame({1, 2, 3}), 50);
    EXPECT_EQ(got.size, 3);
    EXPECT_EQ(got.text.substr(0, 4), std::string("\x01\x02\x03x"));
    // Code 17 is a byte string in the text reader.
    got = ReadText(Frame({0x12, 0x34}), 17);
    EXPECT_EQ(got.text.substr(0, 3), std::string("\x12\x34x"));
    // Code 97: the flag byte leads the field and selects the conversion.
    Bytes buf = Frame({0x01, 0x8F, 0xE0});
    uchar* cursor = buf.data();
    uchar flag = 0;
    ushort size = 0;
    char out[16];
    EXPECT_EQ(_GetParam(buf.data(), static_cast<ushort>(buf.size()), &cursor,
                        reinterpret_cast<uchar*>(out), sizeof out, &flag, 97, size, 10),
              0);
    EXPECT_EQ(flag, 1);
    EXPECT_STREQ(out, "Пр");
    EXPECT_EQ(size, 3);
    EXPECT_EQ(cursor, buf.data() + 3);
}

TEST_F(Readers, WalkThroughAStatusAnswer) {
    // Answer to command 0x30: phase, current document, document data, shift state, warnings,
    // date-time of the last document, the drive's number (16 characters), last document number.
    Bytes data = {0x03, 0x00, 0x00, 0x01, 0x08, 21, 5, 19, 12, 34};
    const std::string number = "9999078900012345";
    data.insert(data.end(), number.begin(), number.end());
    const Bytes docNumber = LittleEndian(1234, 4);
    data.insert(data.end(), docNumber.begin(), docNumber.end());
    Bytes frame = {0x04, static_cast<uchar>(data.size() + 1), 0x00, 0x00};
    frame.insert(frame.end(), data.begin(), data.end());
    const ushort crc = CalcCS16(frame.data() + 1, static_cast<ushort>(frame.size() - 1));
    frame.push_back(static_cast<uchar>(crc));
    frame.push_back(static_cast<uchar>(crc >> 8));
    const ushort len = static_cast<ushort>(frame.size());

    uchar* cursor = frame.data() + 4;
    ulong32 bytes[5];
    for (ulong32& b : bytes) ASSERT_EQ(_GetParam(frame.data(), len, &cursor, b, 32), 0);
    EXPECT_EQ(bytes[0], 3u);
    EXPECT_EQ(bytes[4], 8u);
    TDateTime when;
    ASSERT_EQ(_GetParam(frame.data(), len, &cursor, when, 51), 0);
    EXPECT_EQ(quillet::FormatDateTime("DD/MM/YYYY HH:MM", when), "19.05.2021 12:34");
    char fn[17];
    ushort size = 16;
    uchar oem = 1;
    ASSERT_EQ(_GetParam(frame.data(), len, &cursor, reinterpret_cast<uchar*>(fn), sizeof fn, &oem,
                        1, size, 10),
              0);
    EXPECT_STREQ(fn, number.c_str());
    ulong32 doc = 0;
    ASSERT_EQ(_GetParam(frame.data(), len, &cursor, doc, 49), 0);
    EXPECT_EQ(doc, 1234u);
    EXPECT_EQ(cursor, frame.data() + len - 2);  // at the CRC: nothing more to read
    ASSERT_EQ(_GetParam(frame.data(), len, &cursor, doc, 49), 0);
    EXPECT_EQ(doc, 0u);
}

TEST_F(Readers, NothingIsReadAtOrPastTheEnd) {
    Bytes buf = {1, 2, 3, 4, 5, 6};
    for (std::size_t offset : {std::size_t{4}, std::size_t{5}, std::size_t{6}, std::size_t{60}}) {
        uchar* const start = buf.data() + offset;
        uchar* cursor = start;
        ushort size = 5;
        char text[8] = "zzz";
        EXPECT_EQ(_GetParam(buf.data(), 6, &cursor, reinterpret_cast<uchar*>(text), sizeof text,
                            nullptr, 33, size, 10),
                  0);
        EXPECT_EQ(size, 0);
        EXPECT_STREQ(text, "");
        uchar* raw = nullptr;
        size = 5;
        EXPECT_EQ(_GetParam(buf.data(), 6, &cursor, &raw, nullptr, 50, size, 0), 0);
        EXPECT_EQ(raw, nullptr);
        double d = 1;
        size = 5;
        EXPECT_EQ(_GetParam(buf.data(), 6, &cursor, d, 11, size), 0);
        EXPECT_EQ(d, 0.0);
        TDateTime t(5.0);
        EXPECT_EQ(_GetParam(buf.data(), 6, &cursor, t, 51), 0);
        EXPECT_EQ(t.Val, 0.0);
        ulong32 u = 1;
        EXPECT_EQ(_GetParam(buf.data(), 6, &cursor, u, 49), 0);
        EXPECT_EQ(u, 0u);
        std::uint64_t w = 1;
        EXPECT_EQ(_GetParam(buf.data(), 6, &cursor, w, 68), 0);
        EXPECT_EQ(w, 0u);
        EXPECT_EQ(cursor, start);
    }
    for (ushort len : {0, 1, 2}) {
        uchar* cursor = buf.data();
        ulong32 u = 1;
        EXPECT_EQ(_GetParam(buf.data(), len, &cursor, u, 32), 0);
        EXPECT_EQ(u, 0u);
    }
}

TEST_F(Readers, RejectsFieldsThatDoNotFitOrCodesTheReaderDoesNotTake) {
    Bytes buf = Frame({0x01, 0x02, 0x03});
    const ushort len = static_cast<ushort>(buf.size());
    uchar* cursor = buf.data();
    ulong32 u = 7;
    std::uint64_t w = 7;
    TDateTime t(1.0);
    double d = 1;
    ushort size = 0;
    EXPECT_EQ(_GetParam(buf.data(), len, &cursor, u, 49), kParamError);  // 4 bytes, room 3
    EXPECT_EQ(u, 0u);
    EXPECT_EQ(_GetParam(buf.data(), len, &cursor, u, 13), kParamError);
    EXPECT_EQ(_GetParam(buf.data(), len, &cursor, u, 6), kParamError);   // BCD needs 6 bytes
    EXPECT_EQ(_GetParam(buf.data(), len, &cursor, u, 52), kParamError);  // 64-bit reader only
    EXPECT_EQ(_GetParam(buf.data(), len, &cursor, w, 1), kParamError);
    EXPECT_EQ(_GetParam(buf.data(), len, &cursor, t, 51), kParamError);  // 5 bytes, room 3
    EXPECT_EQ(_GetParam(buf.data(), len, &cursor, t, 33), kParamError);
    EXPECT_EQ(t.Val, 0.0);
    EXPECT_EQ(_GetParam(buf.data(), len, &cursor, d, 10, size), kParamError);
    EXPECT_EQ(_GetParam(buf.data(), len, &cursor, d, 11, size), kParamError);  // size 0
    EXPECT_EQ(ReadText(buf, 33, 0, 1).result, kParamError);                    // radix
    EXPECT_EQ(ReadText(buf, 33, 0, 37).result, kParamError);
    EXPECT_EQ(ReadText(buf, 49).result, kParamError);
    uchar* raw = nullptr;
    EXPECT_EQ(_GetParam(buf.data(), len, &cursor, &raw, nullptr, 32, size, 0), kParamError);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(cursor, buf.data());  // nothing was read
}

TEST_F(Readers, NumericReaders) {
    struct Row {
        Bytes field;
        uchar type;
        int result;
        std::uint64_t value;
        long advance;
    };
    const Row rows[] = {
        {{0xFE}, 61, 0, 0xFE, 1},
        {{0x34, 0x12}, 33, 0, 0x1234, 2},
        {{0x34, 0x12}, 34, 0, 0x3412, 2},
        {{0x01, 0x02, 0x03}, 48, 0, 0x010203, 3},
        {{0x78, 0x56, 0x34, 0x12}, 30, 0, 0x12345678, 4},
        {{0x12, 0x34, 0x56, 0x78}, 65, 0, 0x12345678, 4},
        {{0x00, 0x00, 0x00, 0x01, 0x23, 0x45}, 17, 0, 12345, 6},
        {{0x00, 0x00, 0x00, 0x01, 0x23, 0x4A}, 6, kParamError, 12350, 6},
        {{0x99, 0x99, 0x99, 0x99, 0x99, 0x99}, 6, 0, 999999999999, 6},
        {LittleEndian(0x0102030405, 5), 54, 0, 0x0102030405, 5},
        {LittleEndian(0x010203040506, 6), 52, 0, 0x010203040506, 6},
        {LittleEndian(0x0102030405060708, 8), 68, 0, 0x0102030405060708, 8},
    };
    for (const Row& r : rows) {
        Bytes buf = Frame(r.field);
        uchar* cursor = buf.data();
        std::uint64_t w = 0;
        EXPECT_EQ(_GetParam(buf.data(), static_cast<ushort>(buf.size()), &cursor, w, r.type),
                  r.result)
            << int(r.type);
        EXPECT_EQ(w, r.value) << int(r.type);
        EXPECT_EQ(cursor - buf.data(), r.advance) << int(r.type);
        if (r.type == 52 || r.type == 54 || r.type == 68) continue;
        cursor = buf.data();
        ulong32 u = 0;
        EXPECT_EQ(_GetParam(buf.data(), static_cast<ushort>(buf.size()), &cursor, u, r.type),
                  r.result);
        EXPECT_EQ(u, static_cast<ulong32>(r.value)) << int(r.type);  // low 32 bits
    }
}

TEST_F(Readers, AmountsAsDoubles) {
    struct Row {
        Bytes field;
        uchar type;
        ushort size;
        int result;
        double value;
        long advance;
    };
    const Row rows[] = {
        {{0x39, 0x30, 0x00}, 11, 3, 0, 123.45, 3},
        {{0x39, 0x30, 0x00}, 14, 0, kParamError, 0.0, 0},
        {{0x02, 0x39, 0x30}, 16, 3, 0, 123.45, 3},
        {{0x20, 0x39, 0x30}, 12, 3, kParamError, 0.0, 0},  // p = 32: no divisor
        {{0x82, 0x2C}, 13, 0, 0, 3.0, 2},
        {{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 13, 0, kParamError, 43980465111.05, 7},
        {{0x01}, 13, 0, 0, 0.01, 1},
    };
    for (const Row& r : rows) {
        Bytes buf = Frame(r.field);
        uchar* cursor = buf.data();
        ushort size = r.size;
        double d = -1;
        EXPECT_EQ(_GetParam(buf.data(), static_cast<ushort>(buf.size()), &cursor, d, r.type, size),
                  r.result)
            << int(r.type);
        EXPECT_DOUBLE_EQ(d, r.value) << int(r.type);
        EXPECT_EQ(cursor - buf.data(), r.advance) << int(r.type);
        EXPECT_EQ(size, r.size);  // the double reader leaves the size alone
    }
}

TEST_F(Readers, DatesAsValues) {
    struct Row {
        Bytes field;
        uchar type;
        const char* text;  // "DD/MM/YYYY HH:MM:SS" of the value
        long advance;
    };
    const Row rows[] = {
        {{0x21, 0x05, 0x19}, 7, "19.05.2021 00:00:00", 3},
        {{21, 5, 19}, 26, "19.05.2021 00:00:00", 3},
        {{21, 5, 19, 12, 34}, 31, "19.05.2021 00:00:00", 5},
        {{21, 5, 19, 12, 34}, 51, "19.05.2021 12:34:00", 5},
        {{0x12, 0x34, 0x56}, 67, "30.12.1899 12:34:56", 3},
        {LittleEndian(1621425600, 4), 66, "19.05.2021 12:00:00", 4},
        {LittleEndian(0x80000000u, 4), 66, "13.12.1901 20:45:52", 4},
        {{21, 2, 30, 0, 0}, 51, "30.12.1899 00:00:00", 5},
    };
    for (const Row& r : rows) {
        Bytes buf = Frame(r.field);
        uchar* cursor = buf.data();
        TDateTime t(-1.0);
        EXPECT_EQ(_GetParam(buf.data(), static_cast<ushort>(buf.size()), &cursor, t, r.type), 0);
        EXPECT_EQ(quillet::FormatDateTime("DD/MM/YYYY HH:MM:SS", t), r.text) << int(r.type);
        EXPECT_EQ(cursor - buf.data(), r.advance) << int(r.type);
    }
}

TEST_F(Readers, RawReaderAllocatesOrFillsTheCallersBuffer) {
    // Nested TLV with size 0: tag, length 3, value; the trailing byte is not part of it.
    Bytes buf = Frame({0x23, 0x04, 0x03, 0x00, 'a', 'b', 'c', 0x77});
    uchar* cursor = buf.data();
    uchar* out = nullptr;
    ushort size = 0;
    ASSERT_EQ(
        _GetParam(buf.data(), static_cast<ushort>(buf.size()), &cursor, &out, nullptr, 15, size, 0),
        0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(Bytes(out, out + 7), Bytes(buf.begin(), buf.begin() + 7));
    EXPECT_EQ(cursor, buf.data() + 7);
    delete[] out;

    // A nested length beyond the room is cut to the room.
    buf = Frame({0x23, 0x04, 0xFF, 0xFF, 'a'});
    cursor = buf.data();
    out = nullptr;
    size = 0;
    ASSERT_EQ(
        _GetParam(buf.data(), static_cast<ushort>(buf.size()), &cursor, &out, nullptr, 15, size, 0),
        0);
    EXPECT_EQ(size, 5);
    delete[] out;

    // Text with the OEM flag: allocated large enough for the UTF-8 form.
    buf = Frame({0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2});
    cursor = buf.data();
    out = nullptr;
    size = 0;
    uchar oem = 1;
    ASSERT_EQ(
        _GetParam(buf.data(), static_cast<ushort>(buf.size()), &cursor, &out, &oem, 1, size, 0), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "Привет");
    EXPECT_EQ(size, 6);
    delete[] out;

    // The caller's buffer with its capacity: too small is refused without reading.
    uchar mine[4];
    out = mine;
    cursor = buf.data();
    size = 0;
    oem = 0;
    EXPECT_EQ(_GetParam(buf.data(), static_cast<ushort>(buf.size()), &cursor, &out, sizeof mine,
                        &oem, 50, size, 0),
              kParamError);
    EXPECT_EQ(cursor, buf.data());
    size = 4;
    EXPECT_EQ(_GetParam(buf.data(), static_cast<ushort>(buf.size()), &cursor, &out, sizeof mine,
                        &oem, 50, size, 0),
              0);
    EXPECT_EQ(out, mine);
    EXPECT_EQ(Bytes(mine, mine + 4), Bytes(buf.begin(), buf.begin() + 4));
}

TEST_F(Readers, BoundedTextReaderRefusesSmallBuffers) {
    Bytes buf = Frame({'A', 'B', 'C', 'D'});
    uchar* cursor = buf.data();
    char out[4];
    ushort size = 0;
    uchar oem = 0;
    EXPECT_EQ(_GetParam(buf.data(), static_cast<ushort>(buf.size()), &cursor,
                        reinterpret_cast<uchar*>(out), sizeof out, &oem, 1, size, 10),
              kParamError);
    EXPECT_EQ(cursor, buf.data());
    buf = Frame({0xFF, 0xFF, 0xFF, 0xFF});
    cursor = buf.data();
    EXPECT_EQ(_GetParam(buf.data(), static_cast<ushort>(buf.size()), &cursor,
                        reinterpret_cast<uchar*>(out), sizeof out, &oem, 49, size, 2),
              kParamError);  // 32 binary digits
    // A converted text is cut at a character boundary instead.
    buf = Frame({0x8F, 0xE0, 0xA8, 0xA2});
    cursor = buf.data();
    oem = 1;
    size = 0;
    EXPECT_EQ(_GetParam(buf.data(), static_cast<ushort>(buf.size()), &cursor,
                        reinterpret_cast<uchar*>(out), sizeof out, &oem, 1, size, 10),
              0);
    EXPECT_STREQ(out, "П");
    EXPECT_EQ(size, 4);
}

TEST_F(Readers, LongBuffersAreReadInFull) {
    Bytes buf(65535, 'q');
    uchar* cursor = buf.data();
    uchar* out = nullptr;
    ushort size = 0;
    ASSERT_EQ(_GetParam(buf.data(), 65535, &cursor, &out, nullptr, 50, size, 0), 0);
    EXPECT_EQ(size, 65533);
    EXPECT_EQ(cursor, buf.data() + 65533);
    delete[] out;
}

TEST(FormatPrec, FixedPointText) {
    struct Row {
        std::int64_t value;
        std::int32_t divisor;
        const char* text;
    };
    const Row rows[] = {
        {5575222200, 100000000, "55.75222200"},
        {0, 100000000, "00.00000000"},
        {5, 100000000, "00.00000005"},
        {3276700000000, 100000000, "32767.00000000"},
        {3276800000000, 100000000, "32768.00000000"},  // printed in full, not wrapped
        {-150000000, 100000000, "-01.50000000"},
        {1234, 0, "1234.00000000"},  // a zero divisor counts as 1
        {INT64_MIN, -1, "9223372036854775808.00000000"},
    };
    for (const Row& r : rows) {
        char out[kFormatPrecSize];
        EXPECT_STREQ(FormatPrec(r.value, r.divisor, out), r.text) << r.value;
    }
    char small[11];
    EXPECT_STREQ(FormatPrec(5575222200, 100000000, small, sizeof small), "");
}

}  // namespace
