// Status and identification commands on a scripted link: request frames, timeouts, decoding,
// and what a failed exchange leaves behind.
#include <functional>

#include "commands_scripted.h"
#include "quillet/datetime.h"

using namespace cmdtest;

namespace {

struct Timing {
    const char* name;
    // CTest names show the case, not its bytes.
    friend void PrintTo(const Timing& c, std::ostream* os) { *os << c.name; }
    std::function<short(TLinkor&)> call;
    uchar code;
    uchar readTimeout;
    uchar writeTimeout;
};

// A timeout in milliseconds becomes whole seconds; below one second the transport's default (0).
const Timing kTimings[] = {
    {"DOKAR_30 500 ms", [](TLinkor& f) { return f.DOKAR_30(500, 0, 0, 0, 0, 0, 0, {}, 0); }, 0x30, 0,
     1},
    {"DOKAR_30 30000 ms", [](TLinkor& f) { return f.DOKAR_30(30000, 0, 0, 0, 0, 0, 0, {}, 0); },
     0x30, 30, 1},
    {"DOKAR_30 1999 ms", [](TLinkor& f) { return f.DOKAR_30(1999, 0, 0, 0, 0, 0, 0, {}, 0); }, 0x30,
     1, 1},
    {"DOKAR_30 beyond 255 s", [](TLinkor& f) { return f.DOKAR_30(600000, 0, 0, 0, 0, 0, 0, {}, 0); },
     0x30, 255, 1},
    {"DOKAR_31 0 ms", [](TLinkor& f) { return f.DOKAR_31(0, {}); }, 0x31, 0, 1},
    {"DOKAR_32", [](TLinkor& f) { return f.DOKAR_32(0, 0, 0); }, 0x32, 5, 1},
    {"DOKAR_33", [](TLinkor& f) { return f.DOKAR_33({}, 0); }, 0x33, 1, 1},
    {"GetSoftVersion", [](TLinkor& f) { return f.GetSoftVersion({}); }, 0x33, 1, 1},
    {"DOKAR_3A", [](TLinkor& f) { return f.DOKAR_3A(0, 0); }, 0x3A, 5, 1},
    {"DOKAR_3F", [](TLinkor& f) { return f.DOKAR_3F(0); }, 0x3F, 1, 1},
    {"DOKAR_6C", [](TLinkor& f) { return f.DOKAR_6C({}, 0, 0); }, 0x6C, 1, 1},
    {"DOKAR_10", [](TLinkor& f) { return f.DOKAR_10(0, 0, 0); }, 0x10, 5, 1},
    {"DOKAR_71", [](TLinkor& f) { return f.DOKAR_71(0, 0, 0); }, 0x71, 5, 1},
    {"DOKAR_79", [](TLinkor& f) { return f.DOKAR_79({}); }, 0x79, 5, 1},
    {"DOKAR_7A", [](TLinkor& f) { return f.DOKAR_7A(0, 0); }, 0x7A, 5, 1},
    {"DOKAR_7B", [](TLinkor& f) { return f.DOKAR_7B(0, 0); }, 0x7B, 5, 1},
    {"DOKAR_7E", [](TLinkor& f) { return f.DOKAR_7E(0, {}, {}, {}); }, 0x7E, 5, 1},
    {"DOKAR_6F", [](TLinkor& f) { return f.DOKAR_6F(0, 0, 0, 0); }, 0x6F, 5, 5},
    {"DOKAR_70", [](TLinkor& f) { return f.DOKAR_70({}); }, 0x70, 5, 5},
    {"DOKAR_66", [](TLinkor& f) { return f.DOKAR_66(0); }, 0x66, 1, 1},
    {"FNReset", [](TLinkor& f) { return short(f.FNReset() ? 0 : 1); }, 0x06, 1, 1},
};

class StatusTiming : public Scripted, public ::testing::WithParamInterface<Timing> {};

TEST_P(StatusTiming, SendsTheCodeWithItsTimeouts) {
    const Timing& t = GetParam();
    EXPECT_EQ(t.call(fn), 0);
    ASSERT_EQ(script->sent.size(), 1u);
    EXPECT_EQ(Last().code, t.code);
    EXPECT_TRUE(Last().data.empty());
    EXPECT_EQ(Last().readTimeout, t.readTimeout);
    EXPECT_EQ(Last().writeTimeout, t.writeTimeout);
}

INSTANTIATE_TEST_SUITE_P(Commands, StatusTiming, ::testing::ValuesIn(kTimings),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

using StatusCommands = Scripted;

TEST_F(StatusCommands, Dokar30DecodesEveryFieldAndConvertsTheNumber) {
    Bytes a{3, 1, 0, 1, 0x08};
    FnDateTime(a, 2024, 5, 17, 13, 45);
    Text(a,
         "\x80\x81"
         "99078900001234",
         16);  // "АБ" in code page 866
    Le(a, 4711, 4);
    Answer(a);
    uchar phase = 0, cur = 9, data = 9, shift = 0, warn = 0;
    TDateTime when;
    char number[Cp866Utf8Capacity(16)] = "untouched";
    ulong32 doc = 0;
    ASSERT_EQ(fn.DOKAR_30(0, &phase, &cur, &data, &shift, &warn, &when, number, &doc), 0);
    EXPECT_EQ(phase, 3);
    EXPECT_EQ(cur, 1);
    EXPECT_EQ(data, 0);
    EXPECT_EQ(shift, 1);
    EXPECT_EQ(warn, 0x08);
    EXPECT_EQ(quillet::FormatDateTime("yyyy-mm-dd hh:nn", when), "2024-05-17 13:45");
    // Two Cyrillic letters take four bytes; the whole field is there.
    EXPECT_STREQ(number, "АБ99078900001234");
    EXPECT_EQ(doc, 4711u);
}

TEST_F(StatusCommands, Dokar3FKeepsTheDrivesCodePage) {
    Bytes a;
    Text(a, "\x80\x81 text", 64);
    Answer(a);
    char text[65];
    ASSERT_EQ(fn.DOKAR_3F(text), 0);
    EXPECT_STREQ(text, "\x80\x81 text");
}

TEST_F(StatusCommands, Dokar32WithOnlyTheDateLeavesTheCountersAtZero) {
    Answer({24, 12, 31});
    TDateTime until;
    uchar left = 7, done = 7;
    ASSERT_EQ(fn.DOKAR_32(&until, &left, &done), 0);
    EXPECT_EQ(quillet::FormatDateTime("yyyy-mm-dd", until), "2024-12-31");
    EXPECT_EQ(left, 0);
    EXPECT_EQ(done, 0);
}

TEST_F(StatusCommands, Dokar35FillsWithFFAndReportsTheBytesReceived) {
    Answer(Fill(100, 1));
    uchar buf[512];
    ushort len = sizeof buf;
    ASSERT_EQ(fn.DOKAR_35(buf, &len), 0);
    EXPECT_EQ(len, 100);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[99], 100);
    for (int i = 100; i < 512; ++i) ASSERT_EQ(buf[i], 0xFF) << i;
}

TEST_F(StatusCommands, Dokar35ReadsNoMoreThanAsked) {
    Answer(Fill(300));
    uchar buf[64 + 8];
    std::fill(std::begin(buf), std::end(buf), 0xAA);
    ushort len = 64;
    ASSERT_EQ(fn.DOKAR_35(buf, &len), 0);
    EXPECT_EQ(len, 64);
    EXPECT_EQ(buf[63], 63);
    for (int i = 64; i < 72; ++i) EXPECT_EQ(buf[i], 0xAA);
}

TEST_F(StatusCommands, Dokar35WithLengthZeroReadsNothing) {
    Answer(Fill(300));
    uchar buf[4] = {1, 2, 3, 4};
    ushort len = 0;
    ASSERT_EQ(fn.DOKAR_35(buf, &len), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(buf[0], 1);
}

TEST_F(StatusCommands, Dokar35FillsEvenWhenTheExchangeFails) {
    Fail(linkor::err::kTimeout);
    uchar buf[8] = {};
    ushort len = 8;
    EXPECT_EQ(fn.DOKAR_35(buf, &len), linkor::err::kTimeout);
    EXPECT_EQ(len, 8);
    for (uchar b : buf) EXPECT_EQ(b, 0xFF);
}

TEST_F(StatusCommands, Dokar68SendsItsBlockAndReturnsTheAnswer) {
    const Bytes block = Fill(32, 0x40);
    Answer(Fill(20, 7));
    uchar out[64];
    ushort len = 0;
    ASSERT_EQ(fn.DOKAR_68(block.data(), out, &len), 0);
    EXPECT_EQ(Last().code, 0x68);
    EXPECT_EQ(Last().data, block);
    EXPECT_EQ(Last().readTimeout, 10);
    EXPECT_EQ(len, 20);
    EXPECT_EQ(Bytes(out, out + 20), Fill(20, 7));
}

TEST_F(StatusCommands, Dokar68WithoutItsBlockSendsNothing) {
    ushort len = 5;
    EXPECT_EQ(fn.DOKAR_68(nullptr, {}, &len), static_cast<short>(linkor::kCommandRefused));
    EXPECT_TRUE(script->sent.empty());
    EXPECT_EQ(len, 5);
}

TEST_F(StatusCommands, Dokar65SendsTheUnixTimeOfItsArgument) {
    TDateTime t;
    ASSERT_TRUE(quillet::TryEncodeDateTime({2021, 3, 4, 5, 6, 7}, t));
    ASSERT_EQ(fn.DOKAR_65(t), 0);
    EXPECT_EQ(Last().code, 0x65);
    ASSERT_EQ(Last().data.size(), 4u);
    const ulong32 sent = Last().data[0] | (Last().data[1] << 8) | (Last().data[2] << 16) |
                         (ulong32(Last().data[3]) << 24);
    EXPECT_EQ(sent, DateTime_UTC(4, 3, 2021, 7, 6, 5));
}

TEST_F(StatusCommands, Dokar6FKeepsTheLow32BitsOfEachDword) {
    Bytes a;
    for (ulong32 v : {1u, 0xFFFFFFFFu, 0x80000000u, 12345u}) Le(a, v, 4);
    Answer(a);
    ulong32 v[4] = {};
    ASSERT_EQ(fn.DOKAR_6F(&v[0], &v[1], &v[2], &v[3]), 0);
    EXPECT_EQ(v[0], 1u);
    EXPECT_EQ(v[1], 0xFFFFFFFFu);
    EXPECT_EQ(v[2], 0x80000000u);
    EXPECT_EQ(v[3], 12345u);
}

TEST_F(StatusCommands, FnResetReportsTheOutcomeAsATruthValue) {
    Answer({}, 0x02);
    EXPECT_FALSE(fn.FNReset());
    EXPECT_EQ(fn.GetMistrel(), 0x302);
    Answer({});
    EXPECT_TRUE(fn.FNReset());
}

// Every way an exchange can fail leaves the outputs as they were.
struct Failure {
    const char* name;
    // CTest names show the case, not its bytes.
    friend void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }
    Reply reply;
    short code;
};

class StatusFailure : public Scripted, public ::testing::WithParamInterface<Failure> {};

TEST_P(StatusFailure, LeavesOutputsUntouched) {
    script->replies.push_back(GetParam().reply);
    uchar phase = 77, b1 = 77, b2 = 77, b3 = 77, b4 = 77;
    TDateTime when(123.0);
    char number[17] = "keep";
    ulong32 doc = 77;
    EXPECT_EQ(fn.DOKAR_30(0, &phase, &b1, &b2, &b3, &b4, &when, number, &doc), GetParam().code);
    EXPECT_EQ(phase, 77);
    EXPECT_EQ(b4, 77);
    EXPECT_EQ(when.Val, 123.0);
    EXPECT_STREQ(number, "keep");
    EXPECT_EQ(doc, 77u);
}

Bytes FullAnswer30() {
    Bytes a{3, 1, 0, 1, 0};
    FnDateTime(a, 2024, 1, 2, 3, 4);
    Text(a, "9999078900001234", 16);
    Le(a, 5, 4);
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StatusFailure,
    ::testing::Values(Failure{"Timeout", {0, {}, linkor::err::kTimeout}, linkor::err::kTimeout},
                      Failure{"BadCrc", {0, FullAnswer30(), 0, true}, linkor::err::kAnswerCrc},
                      Failure{"DriveRefuses", {0x02, FullAnswer30()}, 0x302},
                      Failure{"FlaggedCode", {0x45, FullAnswer30()}, 0x340}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A refused exchange leaves the outputs of every family alone. Each call fills its outputs with
// a marker first and says whether they still hold it afterwards.
struct Untouched {
    const char* name;
    // CTest names show the case, not its bytes.
    friend void PrintTo(const Untouched& c, std::ostream* os) { *os << c.name; }
    std::function<bool(TLinkor&)> call;
};

const Untouched kUntouched[] = {
    {"DOKAR_20",
     [](TLinkor& f) {
         uchar a = 7, b = 7;
         ushort c = 7;
         ulong32 d = 7;
         TDateTime t(7.0);
         f.DOKAR_20(&a, &b, &c, &d, &t);
         return a == 7 && b == 7 && c == 7 && d == 7 && t.Val == 7.0;
     }},
    {"DOKAR_43",
     [](TLinkor& f) {
         uchar format = 7, n = 7, m = 7, me = 7;
         char inn[13] = "x", kkm[21] = "x", ofd[13] = "x";
         ulong32 r = 7, d = 7, fp = 7;
         f.DOKAR_43(1, &format, nullptr, inn, kkm, &n, &m, &me, ofd, &r, &d, &fp);
         return format == 7 && n == 7 && me == 7 && r == 7 && d == 7 && fp == 7 &&
                std::string(inn) == "x" && std::string(ofd) == "x";
     }},
    {"DOKAR_47",
     [](TLinkor& f) {
         uchar dst[8] = {7};
         ushort len = 7;
         f.DOKAR_47(dst, &len);
         return len == 7 && dst[0] == 7;
     }},
    {"DOKAR_D3",
     [](TLinkor& f) {
         ushort a = 7, c = 7;
         ulong32 b = 7, d = 7;
         f.DOKAR_D3(1, &a, &b, &c, &d);
         return a == 7 && b == 7 && c == 7 && d == 7;
     }},
    {"DOKAR_23",
     [](TLinkor& f) {
         uchar out[4] = {7};
         ushort len = 7;
         f.DOKAR_23(0, 4, out, &len);
         return len == 7 && out[0] == 7;
     }},
    {"DOKAR_GetSatrtPages",
     [](TLinkor& f) {
         ulong32 p[5] = {7, 7, 7, 7, 7};
         f.DOKAR_GetSatrtPages(&p[0], &p[1], &p[2], &p[3], &p[4]);
         return p[0] == 7 && p[4] == 7;
     }},
    {"DOKAR_6E_address",
     [](TLinkor& f) {
         ulong32 address = 7;
         uchar buf[4];
         ushort len = 4;
         f.DOKAR_6E(&address, buf, &len);
         return address == 7 && len == 4;  // the buffer itself is prefilled with 0xFF
     }},
    {"DOKAR_28_total",
     [](TLinkor& f) {
         ushort len = 7;
         f.DOKAR_28(0, 0, 0, nullptr, &len);
         return len == 7;
     }},
};

class FailedExchange : public Scripted, public ::testing::WithParamInterface<Untouched> {};

TEST_P(FailedExchange, LeavesOutputsUntouched) {
    Bytes big(64, 0x11);
    script->replies.push_back({0x02, big});
    EXPECT_TRUE(GetParam().call(fn));
    EXPECT_EQ(fn.GetMistrel(), 0x302);
    script->replies.push_back({0, {}, linkor::err::kTimeout});
    EXPECT_TRUE(GetParam().call(fn));
    EXPECT_EQ(fn.GetMistrel(), linkor::err::kTimeout);
}

INSTANTIATE_TEST_SUITE_P(Commands, FailedExchange, ::testing::ValuesIn(kUntouched),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
