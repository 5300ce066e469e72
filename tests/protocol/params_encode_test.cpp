// Request fields by parameter type code: every encoder row, unknown codes, the input warning and
// the bound of the command buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "linkor/TLinkor.h"
#include "quillet/datetime.h"
#include "quillet/prompt.h"

namespace {

using Bytes = std::vector<uchar>;

// Records every prompt raised while it lives.
class PromptLog {
public:
    PromptLog() {
        quillet::SetPromptHandler([this](const quillet::PromptRequest& r) {
            texts.push_back(r.text);
            captions.push_back(r.caption);
            return quillet::PromptAnswer::Ok;
        });
    }
    ~PromptLog() { quillet::SetPromptHandler({}); }
    std::vector<std::string> texts;
    std::vector<std::string> captions;
};

constexpr const char* kInputWarning =
    "Введено недопустимое значение в качестве параметра команды, оно будет скорректировано!";

// Encodes one field into a buffer pre-filled with 0xEE, so that untouched bytes show.
template <class V>
Bytes Encode(uchar type, ushort& len, V value, bool* ok = nullptr) {
    Bytes buf(32, 0xEE);
    const bool r = TLinkor::SetParam(std::span<uchar>(buf), type, len, value);
    if (ok) *ok = r;
    std::size_t used = 0;
    while (used < buf.size() && buf[buf.size() - 1 - used] == 0xEE) ++used;
    buf.resize(buf.size() - used);
    return buf;
}

struct IntRow {
    uchar type;
    std::uint64_t value;
    ushort len;
    ushort lenAfter;
    Bytes bytes;
    int warnings;
};

TEST(ParamEncode, IntegerRows) {
    const IntRow rows[] = {
        {32, 0x7F, 1, 1, {0x7F}, 0},
        {2, 255, 1, 1, {0xFF}, 0},
        {2, 256, 1, 1, {0x00}, 1},
        {61, 300, 1, 1, {0x00}, 1},
        {6, 1234, 6, 6, {0, 0, 0, 0, 0x12, 0x34}, 0},
        {6, 1234, 4, 6, {0, 0, 0, 0, 0x12, 0x34}, 0},
        {6, 1234, 0, 0, {}, 0},
        {17, 0x0102030405060708, 6, 6, {8, 7, 6, 5, 4, 3}, 0},
        {52, 0x0102030405060708, 6, 6, {8, 7, 6, 5, 4, 3}, 0},
        {22, 0x11223344AA, 4, 4, {0xAA, 0x44, 0x33, 0x22}, 0},
        {30, 0x11223344, 4, 4, {0x44, 0x33, 0x22, 0x11}, 0},
        {49, 1, 4, 4, {1, 0, 0, 0}, 0},
        {33, 0x1234, 2, 2, {0x34, 0x12}, 0},
        {33, 65536, 2, 2, {0, 0}, 1},
        {34, 0x1234, 2, 2, {0x12, 0x34}, 0},
        {34, 70000, 2, 2, {0, 0}, 1},
        {48, 0xAB123456, 3, 3, {0x12, 0x34, 0x56}, 0},
        {54, 0x0102030405, 5, 5, {5, 4, 3, 2, 1}, 0},
        {65, 0x11223344, 4, 4, {0x11, 0x22, 0x33, 0x44}, 0},
        {68, 0x0102030405060708, 8, 8, {8, 7, 6, 5, 4, 3, 2, 1}, 0},
    };
    for (const IntRow& row : rows) {
        PromptLog log;
        ushort len = row.len;
        bool ok = false;
        EXPECT_EQ(Encode(row.type, len, row.value, &ok), row.bytes) << int(row.type);
        EXPECT_TRUE(ok) << int(row.type);
        EXPECT_EQ(len, row.lenAfter) << int(row.type);
        EXPECT_EQ(int(log.texts.size()), row.warnings) << int(row.type);
    }
}

struct DoubleRow {
    uchar type;
    double value;
    ushort len;
    ushort lenAfter;
    Bytes bytes;
    int warnings;
};

TEST(ParamEncode, AmountRows) {
    const DoubleRow rows[] = {
        {10, 123.45, 6, 6, {0, 0, 0, 0x01, 0x23, 0x45}, 0},
        {10, 123.45, 3, 6, {0, 0, 0, 0x01, 0x23, 0x45}, 0},
        {11, 12.34, 4, 4, {0xD2, 0x04, 0, 0}, 0},
        {14, 1000000.0, 2, 2, {0x00, 0xE1}, 1},  // 100000000 needs 4 bytes
        {11, -1.0, 2, 2, {0, 0}, 1},             // no field form: corrected to 0
        {12, 12.5, 0, 2, {1, 125}, 0},
        {16, 1.25, 6, 2, {2, 125}, 0},
        {12, 7.0, 0, 2, {0, 7}, 0},
        {12, 1e12, 3, 3, {0, 0x00, 0x10}, 1},  // 0xE8D4A51000 cut to the limit
        {13, 3.0, 0, 2, {0x82, 0x2C}, 0},
        {13, 0.0, 0, 1, {0x00}, 0},
        {13, 1e12, 3, 3, {0x96, 0xDE, 0xB1}, 2},  // above 2^40, and longer than the limit
    };
    for (const DoubleRow& row : rows) {
        PromptLog log;
        ushort len = row.len;
        bool ok = false;
        EXPECT_EQ(Encode(row.type, len, row.value, &ok), row.bytes)
            << int(row.type) << " " << row.value;
        EXPECT_TRUE(ok);
        EXPECT_EQ(len, row.lenAfter) << int(row.type) << " " << row.value;
        EXPECT_EQ(int(log.texts.size()), row.warnings) << int(row.type) << " " << row.value;
    }
}

TDateTime At(int y, int mo, int d, int h, int mi, int s) {
    TDateTime v;
    EXPECT_TRUE(quillet::TryEncodeDateTime({y, mo, d, h, mi, s, 0}, v));
    return v;
}

TEST(ParamEncode, DateRows) {
    const TDateTime when = At(2021, 5, 17, 10, 20, 30);
    const struct {
        uchar type;
        Bytes bytes;
    } rows[] = {
        {7, {0x21, 0x05, 0x17}},        {26, {21, 5, 17}},
        {31, {21, 5, 17, 10, 20}},      {51, {21, 5, 17, 10, 20}},
        {66, {0x6E, 0x43, 0xA2, 0x60}},  // 1621246830
        {67, {0x10, 0x20, 0x30}},
    };
    for (const auto& row : rows) {
        ushort len = static_cast<ushort>(row.bytes.size());
        bool ok = false;
        EXPECT_EQ(Encode(row.type, len, when, &ok), row.bytes) << int(row.type);
        EXPECT_TRUE(ok);
    }
}

TEST(ParamEncode, UnixSecondsWithoutZoneAcrossLeapDays) {
    const struct {
        TDateTime when;
        ulong32 secs;
    } rows[] = {
        {At(1970, 1, 1, 0, 0, 0), 0},
        {At(2000, 3, 1, 0, 0, 0), 951868800},
        {At(2024, 2, 29, 23, 59, 59), 1709251199},
    };
    for (const auto& row : rows) {
        ushort len = 4;
        const Bytes b = Encode(66, len, row.when);
        ASSERT_EQ(b.size(), 4u);
        EXPECT_EQ(b[0] | (b[1] << 8) | (b[2] << 16) | (ulong32(b[3]) << 24), row.secs);
    }
}

TEST(ParamEncode, EmptyDateWritesZeroBytesForEveryDateCode) {
    for (uchar type : {7, 26, 31, 51, 57, 66, 67}) {
        ushort len = 5;
        bool ok = false;
        const Bytes b = Encode(type, len, TDateTime{0.0}, &ok);
        EXPECT_TRUE(ok);
        EXPECT_FALSE(b.empty()) << int(type);
        for (uchar x : b) EXPECT_EQ(x, 0) << int(type);
    }
    ushort len = 4;
    EXPECT_EQ(Encode(57, len, TDateTime{0.75}).size(), 4u);  // time of day only: still empty
}

TEST(ParamEncode, TextsAreCode866PaddedOrCut) {
    const struct {
        uchar type;
        const char* text;
        ushort len;
        ushort lenAfter;
        Bytes bytes;
    } rows[] = {
        {1, "AB", 4, 4, {'A', 'B', ' ', ' '}},
        {8, "ABCDEF", 3, 3, {'A', 'B', 'C'}},
        {97, "", 2, 2, {' ', ' '}},
        {1, "Привет", 6, 6, {0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2}},
        {56, "AB", 2, 3, {'A', 'B', 0}},
        {56, "ABC", 2, 3, {'A', 'B', 'C'}},
        {56, "A", 3, 4, {'A', 0, ' ', ' '}},
    };
    for (const auto& row : rows) {
        ushort len = row.len;
        bool ok = false;
        EXPECT_EQ(Encode(row.type, len, row.text, &ok), row.bytes) << row.text;
        EXPECT_TRUE(ok);
        EXPECT_EQ(len, row.lenAfter) << row.text;
    }
}

TEST(ParamEncode, BytesAreCopiedAndMarkingSeparatorsReplaced) {
    const uchar raw[] = {0x01, 0x5D, 0x02};
    for (uchar type : {15, 17, 18, 50, 53, 55, 64, 240}) {
        ushort len = 3;
        EXPECT_EQ(Encode(type, len, static_cast<const uchar*>(raw)), Bytes(raw, raw + 3))
            << int(type);
    }
    ushort len = 5;
    EXPECT_EQ(Encode(58, len, "01]21"), (Bytes{'0', '1', 0x1D, '2', '1'}));
}

TEST(ParamEncode, UnknownCodesWriteNothing) {
    const uchar raw[] = {1, 2};
    ushort len = 2;
    bool ok = true;
    EXPECT_TRUE(Encode(32, len, static_cast<const uchar*>(raw), &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Encode(1, len, std::uint64_t{5}, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Encode(33, len, 5.0, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(Encode(10, len, TDateTime{44000.0}, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(len, 2);
}

TEST(ParamEncode, WarningsUseTheLibraryCaptionAndTheirTexts) {
    PromptLog log;
    TLinkor::DataChWarning(1);
    TLinkor::DataChWarning(0);
    ASSERT_EQ(log.texts.size(), 2u);
    EXPECT_EQ(log.texts[0], kInputWarning);
    EXPECT_EQ(log.texts[1],
              "Было возвращено недопустимое значение параметра, оно будет скорректировано!");
    EXPECT_EQ(log.captions[0], "В Н И М А Н И Е");
}

// ---- AddParam and EdtParam on the command buffer -------------------------------------------

TEST(AddParam, UnknownCodeStillAdvancesByTheRequestedLength) {
    TLinkor lnk(nullptr, nullptr, 0);
    lnk.CommandBegin(0x04, 0x10);
    ushort len = 3;
    EXPECT_FALSE(lnk.AddParam(1, len, std::uint64_t{7}));
    EXPECT_EQ(lnk.GetCommandLen(), 9);
}

TEST(AddParam, BcdWidensTheFieldToSixBytes) {
    TLinkor lnk(nullptr, nullptr, 0);
    lnk.CommandBegin(0x04, 0x10);
    ushort len = 4;
    EXPECT_TRUE(lnk.AddParam(6, len, 99));
    EXPECT_EQ(len, 6);
    EXPECT_EQ(lnk.GetCommandLen(), 12);
    EXPECT_EQ(lnk.GetCommandBlock()[9], 0x99);
}

TEST(AddParam, FieldThatWouldPassTheCommandBufferIsRefused) {
    TLinkor lnk(nullptr, nullptr, 0);
    lnk.CommandBegin(0x04, 0x10);
    const std::vector<uchar> big(16384, 0xAB);
    // 4 header bytes and 2 CRC bytes leave 16378 for fields.
    ushort len = 16379;
    EXPECT_FALSE(lnk.AddParam(50, len, big.data()));
    EXPECT_EQ(len, 0);
    EXPECT_EQ(lnk.GetCommandLen(), 6);
    EXPECT_EQ(lnk.GetCommandBlock()[4], 0);

    len = 16377;
    ASSERT_TRUE(lnk.AddParam(50, len, big.data()));
    ushort two = 2;
    EXPECT_FALSE(lnk.AddParam(33, two, 0x1234));  // one byte left
    EXPECT_EQ(lnk.GetCommandLen(), 16383);
    ushort one = 1;
    EXPECT_TRUE(lnk.AddParam(32, one, 0x55));
    EXPECT_EQ(lnk.GetCommandLen(), 16384);
    lnk.CommandFinish();
    EXPECT_EQ(lnk.GetCommandBlock()[16381], 0x55);

    ushort unknown = 1;
    EXPECT_FALSE(lnk.AddParam(200, unknown, 1.0));  // unknown, and no room to skip either
    EXPECT_EQ(lnk.GetCommandLen(), 16384);
    ushort text = 1;
    EXPECT_FALSE(lnk.AddParam(56, text, "A"));
}

TEST(AddParam, OutOfRangeValueWarnsAndWritesZero) {
    PromptLog log;
    TLinkor lnk(nullptr, nullptr, 0);
    lnk.CommandBegin(0x04, 0x10);
    ushort len = 1;
    EXPECT_TRUE(lnk.AddParam(32, len, 256));
    EXPECT_EQ(lnk.GetCommandBlock()[4], 0);
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_EQ(log.texts[0], kInputWarning);
}

TEST(EdtParam, OverwritesAFieldInPlace) {
    TLinkor lnk(nullptr, nullptr, 0);
    lnk.CommandBegin(0x04, 0x10);
    ushort len = 2;
    lnk.AddParam(33, len, 0x1111);
    ASSERT_TRUE(lnk.EdtParam(4, 33, len, 0xBEEF));
    EXPECT_EQ(lnk.GetCommandBlock()[4], 0xEF);
    EXPECT_EQ(lnk.GetCommandBlock()[5], 0xBE);
    EXPECT_EQ(lnk.GetCommandLen(), 8);
    for (uchar type : {30, 46, 47, 59}) {
        ushort l = 1;
        EXPECT_FALSE(lnk.EdtParam(4, type, l, 1)) << int(type);
    }
    ushort l = 4;
    EXPECT_FALSE(lnk.EdtParam(16382, 49, l, 1));  // would leave the buffer
    EXPECT_FALSE(lnk.EdtParam(16384, 32, l, 1));
}

}  // namespace
