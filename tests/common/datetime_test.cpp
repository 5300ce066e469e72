#include "quillet/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "environment.h"
#include "quillet/prompt.h"
#include "quillet/regional.h"

namespace {

using quillet::DateTimeFields;

TDateTime Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    TDateTime t;
    EXPECT_TRUE(quillet::TryEncodeDateTime({y, mo, d, h, mi, s, 0}, t));
    return t;
}

std::vector<uchar> Bytes(const void* rec, std::size_t n) {
    const auto* p = static_cast<const uchar*>(rec);
    return {p, p + n};
}

// Records every prompt and restores the default settings and handler afterwards.
class DateRecords : public ::testing::Test {
protected:
    void SetUp() override {
        quillet::SetRegionalSettings({});
        quillet::SetPromptHandler([this](const quillet::PromptRequest& r) {
            prompts.push_back(r);
            return quillet::PromptAnswer::Ok;
        });
    }
    void TearDown() override {
        quillet::SetPromptHandler({});
        quillet::SetRegionalSettings({});
    }
    std::vector<quillet::PromptRequest> prompts;
};

TEST(Calendar, SerialNumbersOfKnownDays) {
    EXPECT_EQ(Make(1899, 12, 30).Val, 0.0);
    EXPECT_EQ(Make(1970, 1, 1).Val, 25569.0);
    EXPECT_EQ(Make(2021, 5, 19).Val, 44335.0);
    EXPECT_EQ(Make(1, 1, 1).Val, -693593.0);
    EXPECT_EQ(Make(9999, 12, 31).Val, 2958465.0);
    EXPECT_DOUBLE_EQ(Make(2021, 5, 19, 18).Val, 44335.75);
}

TEST(Calendar, RejectsImpossibleDatesAndTimes) {
    struct Row {
        int y, mo, d, h, mi, s;
    };
    const Row rows[] = {
        {2021, 2, 30, 0, 0, 0},  {2021, 2, 29, 0, 0, 0},  {1900, 2, 29, 0, 0, 0},
        {2021, 13, 1, 0, 0, 0},  {2021, 0, 1, 0, 0, 0},   {2021, 4, 31, 0, 0, 0},
        {2021, 5, 0, 0, 0, 0},   {2021, 5, 19, 25, 0, 0}, {2021, 5, 19, 24, 0, 0},
        {2021, 5, 19, 0, 60, 0}, {2021, 5, 19, 0, 0, 60}, {0, 1, 1, 0, 0, 0},
        {10000, 1, 1, 0, 0, 0},
    };
    for (const Row& r : rows) {
        TDateTime t(123.0);
        EXPECT_FALSE(quillet::TryEncodeDateTime({r.y, r.mo, r.d, r.h, r.mi, r.s, 0}, t))
            << r.y << "-" << r.mo << "-" << r.d << " " << r.h << ":" << r.mi << ":" << r.s;
        EXPECT_EQ(t.Val, 123.0);  // untouched
    }
    TDateTime t;
    EXPECT_TRUE(quillet::TryEncodeDate(2000, 2, 29, t));
    EXPECT_TRUE(quillet::TryEncodeDate(2020, 2, 29, t));
}

TEST(Calendar, SplitsValuesIncludingThoseBefore1900) {
    struct Row {
        double value;
        DateTimeFields f;
    };
    const Row rows[] = {
        {0.0, {1899, 12, 30, 0, 0, 0, 0}},
        {44335.5, {2021, 5, 19, 12, 0, 0, 0}},
        {-1.25, {1899, 12, 29, 6, 0, 0, 0}},  // the fraction counts forward from midnight
        {44335.0 + 86399.9996 / 86400, {2021, 5, 20, 0, 0, 0, 0}},  // rounds into the next day
        {44335.0 + 45296.789 / 86400, {2021, 5, 19, 12, 34, 56, 789}},
    };
    for (const Row& r : rows) {
        DateTimeFields f;
        EXPECT_TRUE(quillet::DecodeDateTime(TDateTime(r.value), f)) << r.value;
        EXPECT_EQ(
            std::vector<int>({f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond}),
            std::vector<int>(
                {r.f.year, r.f.month, r.f.day, r.f.hour, r.f.minute, r.f.second, r.f.millisecond}))
            << r.value;
    }
    DateTimeFields f;
    EXPECT_FALSE(quillet::DecodeDateTime(TDateTime(1e12), f));
    EXPECT_EQ(f.year, 1899);
    EXPECT_FALSE(quillet::DecodeDateTime(TDateTime(std::nan("")), f));
    TDateTime back;
    ASSERT_TRUE(quillet::TryEncodeDateTime({1899, 12, 29, 6, 0, 0, 0}, back));
    EXPECT_EQ(back.Val, -1.25);
}

TEST_F(DateRecords, PatternsFollowTheRegionalSettings) {
    const TDateTime t = Make(2021, 5, 19, 12, 3, 4);
    EXPECT_EQ(quillet::FormatDateTime("DD/MM/YYYY HH:MM:SS", t), "19.05.2021 12:03:04");
    EXPECT_EQ(quillet::FormatDateTime("d/m/yy h:n:s", t), "19.5.21 12:3:4");
    EXPECT_EQ(quillet::FormatDateTime("HH:MM", t), "12:03");
    EXPECT_EQ(quillet::FormatDateTime("MM 'MM' \"x\"", t), "05 MM x");
    EXPECT_EQ(quillet::DateToStr(t), "19.05.2021");
    EXPECT_EQ(quillet::DateToStr(TDateTime{}), "30.12.1899");

    quillet::SetRegionalSettings({'/', '-', '.', "YYYY/MM/DD"});
    EXPECT_EQ(quillet::FormatDateTime("DD/MM/YYYY HH:MM:SS", t), "19/05/2021 12-03-04");
    EXPECT_EQ(quillet::DateToStr(t), "2021/05/19");
    quillet::SetRegionalSettings({'\0', '\0', '\0', ""});  // unset fields keep the defaults
    const quillet::RegionalSettings s = quillet::GetRegionalSettings();
    EXPECT_EQ(s.dateSeparator, '.');
    EXPECT_EQ(s.decimalSeparator, ',');
    EXPECT_EQ(s.shortDatePattern, "DD.MM.YYYY");
}

TEST_F(DateRecords, WritesRecords) {
    const TDateTime t = Make(2021, 5, 19, 12, 34, 56);
    EKDate ek{};
    DateToBezant(&ek, t);
    EXPECT_EQ(Bytes(&ek, 3), (std::vector<uchar>{0x21, 0x05, 0x19}));
    DateToBezantDec(&ek, t);
    EXPECT_EQ(Bytes(&ek, 3), (std::vector<uchar>{0x15, 0x05, 0x13}));
    TimeToBezant(&ek, t, true);
    EXPECT_EQ(Bytes(&ek, 5), (std::vector<uchar>{0x15, 0x05, 0x13, 0x12, 0x34}));
    TimeToBezant(&ek, t, false);
    EXPECT_EQ(Bytes(&ek, 5), (std::vector<uchar>{0x15, 0x05, 0x13, 12, 34}));
    NKMTime tm{};
    TimeToBezant1(&tm, t);
    EXPECT_EQ(Bytes(&tm, 3), (std::vector<uchar>{0x12, 0x34, 0x56}));
    NKMDateTime ndt{};
    DateTimeToBezant(&ndt, t);
    EXPECT_EQ(Bytes(&ndt, 6), (std::vector<uchar>{0x21, 0x05, 0x19, 0x12, 0x34, 0x56}));
    FNDateTime fdt{};
    DateTimeToBezant(&fdt, t);
    EXPECT_EQ(Bytes(&fdt, 5), (std::vector<uchar>{0x15, 0x05, 0x13, 0x0C, 0x22}));
    EXPECT_TRUE(prompts.empty());
}

TEST_F(DateRecords, PreviousCenturyBecomes2001AfterOneWarning) {
    EKDate ek{};
    DateToBezant(&ek, Make(1999, 12, 31));
    EXPECT_EQ(Bytes(&ek, 3), (std::vector<uchar>{0x01, 0x12, 0x31}));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].caption, "В Н И М А Н И Е");
    EXPECT_EQ(prompts[0].text, "Недопустимое значение даты (прошлый век) было скорректировано!");
    EXPECT_EQ(prompts[0].icon, quillet::PromptIcon::Exclamation);
    EXPECT_EQ(prompts[0].buttons, quillet::PromptButtons::Ok);

    FNDateTime fdt{};
    DateTimeToBezant(&fdt, TDateTime{});  // the empty date is of 1899
    EXPECT_EQ(fdt.Year, 1);
    EXPECT_EQ(prompts.size(), 2u);
    NKMTime tm{};
    TimeToBezant1(&tm, TDateTime{});  // time-only writers never warn
    EXPECT_EQ(prompts.size(), 2u);
}

TEST_F(DateRecords, ReadsRecords) {
    TDateTime t;
    const EKDate bcd{0x21, 0x05, 0x19, 0x12, 0x34};
    BezantToDate(t, &bcd);
    EXPECT_EQ(t, Make(2021, 5, 19));
    BezantToTime(t, &bcd, true);
    EXPECT_EQ(t, Make(1899, 12, 30, 12, 34));
    const EKDate plain{21, 5, 19, 12, 34};
    BezantToDateDec(t, &plain);
    EXPECT_EQ(t, Make(2021, 5, 19));
    BezantToTime(t, &plain, false);
    EXPECT_EQ(t, Make(1899, 12, 30, 12, 34));

    const NKMDate nkm{{0x19, 0x05, 0x21}};
    BezantToDate(t, &nkm, false);
    EXPECT_EQ(t, Make(2021, 5, 19));
    BezantToDate(t, &nkm, true);
    EXPECT_EQ(t, Make(2019, 5, 21));

    const NKMTime tm{0x23, 0x59, 0x58};
    BezantToTime1(t, &tm);
    EXPECT_EQ(t, Make(1899, 12, 30, 23, 59, 58));
    const NKMDateTime ndt{0x21, 0x05, 0x19, 0x12, 0x34, 0x56};
    BezantToDateTime(t, &ndt);
    EXPECT_EQ(t, Make(2021, 5, 19, 12, 34, 56));
    const FNDateTime fdt{21, 5, 19, 12, 34};
    BezantToDateTime(t, &fdt);
    EXPECT_EQ(t, Make(2021, 5, 19, 12, 34));
}

TEST_F(DateRecords, RejectedRecordsGiveTheEmptyDate) {
    TDateTime t(1.0);
    const EKDate feb30{0x21, 0x02, 0x30, 0, 0};
    BezantToDate(t, &feb30);
    EXPECT_EQ(t.Val, 0.0);
    char text[kBezantTextSize];
    BezantToDateStr(text, &feb30);
    EXPECT_STREQ(text, "30.12.1899");

    const EKDate hour25{21, 5, 19, 25, 5};
    t = TDateTime(1.0);
    BezantToTime(t, &hour25, false);
    EXPECT_EQ(t.Val, 0.0);
    const FNDateTime fnHour25{21, 5, 19, 25, 0};
    t = TDateTime(1.0);
    BezantToDateTime(t, &fnHour25);
    EXPECT_EQ(t.Val, 0.0);
    const NKMTime badBcd{0xFF, 0x00, 0x00};  // nibbles above 9 count with their face value
    t = TDateTime(1.0);
    BezantToTime1(t, &badBcd);
    EXPECT_EQ(t.Val, 0.0);
}

TEST_F(DateRecords, TextForms) {
    char text[kBezantTextSize];
    const EKDate hour25{21, 5, 19, 25, 5};
    BezantToTimeStr(text, &hour25, false);
    EXPECT_STREQ(text, "00:05");
    const EKDate edge{21, 5, 19, 24, 60};  // 24 and 60 themselves pass
    BezantToTimeStr(text, &edge, false);
    EXPECT_STREQ(text, "24:60");
    const EKDate bcd{0x21, 0x05, 0x19, 0x09, 0x61};
    BezantToTimeStr(text, &bcd, true);
    EXPECT_STREQ(text, "09:00");

    BezantToDateStr(text, &bcd);
    EXPECT_STREQ(text, "19.05.2021");
    const EKDate plain{21, 5, 19, 0, 0};
    BezantToDateDecStr(text, &plain);
    EXPECT_STREQ(text, "19.05.2021");
    const NKMDate nkm{{0x19, 0x05, 0x21}};
    BezantToDateStr(text, &nkm, true);
    EXPECT_STREQ(text, "21.05.2019");
    const NKMDateTime ndt{0x21, 0x05, 0x19, 0x12, 0x00, 0x00};
    BezantToDateTimeStr(text, &ndt);
    EXPECT_STREQ(text, "19.05.2021 12:00:00");
    const FNDateTime fdt{21, 5, 19, 12, 34};
    BezantToDateTimeStr(text, &fdt);
    EXPECT_STREQ(text, "19.05.2021 12:34");
    const NKMTime tm{0x07, 0x08, 0x09};
    BezantToTimeStr1(text, &tm);
    EXPECT_STREQ(text, "07:08:09");
}

TEST_F(DateRecords, BoundedTextFormsRefuseSmallBuffers) {
    char text[20];
    const NKMDateTime ndt{0x21, 0x05, 0x19, 0x12, 0x00, 0x00};
    EXPECT_TRUE(BezantToDateTimeStr(text, 20, &ndt));
    EXPECT_STREQ(text, "19.05.2021 12:00:00");
    EXPECT_FALSE(BezantToDateTimeStr(text, 19, &ndt));
    EXPECT_STREQ(text, "");
    const EKDate ek{21, 5, 19, 1, 2};
    EXPECT_FALSE(BezantToTimeStr(text, 5, &ek, false));
    EXPECT_TRUE(BezantToTimeStr(text, 6, &ek, false));
    const NKMTime tm{0x01, 0x02, 0x03};
    text[0] = 'x';
    EXPECT_FALSE(BezantToTimeStr1(text, 0, &tm));  // capacity 0 writes nothing
    EXPECT_EQ(text[0], 'x');

    // A long short-date pattern does not overflow the classic 32-byte form.
    quillet::SetRegionalSettings({'.', ':', ',', std::string(40, '_')});
    char classic[kBezantTextSize + 8];
    std::memset(classic, 'x', sizeof classic);
    BezantToDateDecStr(classic, &ek);
    EXPECT_STREQ(classic, "");
    EXPECT_EQ(classic[kBezantTextSize], 'x');
}

// The classic year-table calendar of the Unix conversions, as a reference for 1901..2099.
std::int64_t ClassicUnixSeconds(const DateTimeFields& f) {
    static const int common[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    static const int leap[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
    const int y = f.year - 1900;
    const bool isLeap = y % 4 == 0 && y != 0;
    const std::int64_t days =
        365LL * y + (y - 1) / 4 + (isLeap ? leap : common)[f.month - 1] + f.day - 1 - 25567;
    return days * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
}

TEST(UnixTime, KnownValues) {
    EXPECT_EQ(LongToUNIXdt(0), Make(1970, 1, 1));
    EXPECT_EQ(LongToUNIXdt(0x80000000u), Make(1901, 12, 13, 20, 45, 52));
    EXPECT_EQ(LongToUNIXdt(0x7FFFFFFFu), Make(2038, 1, 19, 3, 14, 7));
    EXPECT_EQ(LongToUNIXdt(1621425600), Make(2021, 5, 19, 12));
    EXPECT_EQ(LongToUNIXdt(0xFFFFFFFFu), Make(1969, 12, 31, 23, 59, 59));
    EXPECT_EQ(UNIXdtToLong(Make(2021, 5, 19, 12)), 1621425600u);
    EXPECT_EQ(UNIXdtToLong(TDateTime(0.0)), 0u);
    EXPECT_EQ(UNIXdtToLong(TDateTime(0.75)), 0u);
    EXPECT_EQ(UNIXdtToLong(TDateTime(-0.5)), 0u);
    EXPECT_EQ(UNIXdtToLong(TDateTime(std::nan(""))), 0u);
    EXPECT_EQ(UNIXdtToLong(Make(2099, 12, 31, 23, 59, 59)),
              static_cast<ulong32>(ClassicUnixSeconds({2099, 12, 31, 23, 59, 59, 0})));
}

TEST(UnixTime, MatchesTheClassicCalendarFrom1901To2099) {
    for (int year = 1901; year <= 2099; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day : {1, 15, 28}) {
                const DateTimeFields f{year, month, day, (year + day) % 24, month * 4, day * 2, 0};
                TDateTime t;
                ASSERT_TRUE(quillet::TryEncodeDateTime(f, t));
                const ulong32 s = UNIXdtToLong(t);
                ASSERT_EQ(s, static_cast<ulong32>(ClassicUnixSeconds(f))) << year << "-" << month;
                // Back again wherever the seconds fit the signed 32-bit range.
                const std::int64_t exact = ClassicUnixSeconds(f);
                if (exact >= INT32_MIN && exact <= INT32_MAX) {
                    ASSERT_EQ(LongToUNIXdt(s), t) << s;
                }
            }
        }
    }
}

TEST(UnixTime, RoundTripsEverySecondCountOfTheSignedRange) {
    for (std::int64_t s = INT32_MIN; s <= INT32_MAX; s += 7919 * 97) {
        const ulong32 u = static_cast<ulong32>(s);
        ASSERT_EQ(UNIXdtToLong(LongToUNIXdt(u)), u) << s;
    }
}

// Runs `body` with the process time zone set to `tz`.
template <typename F>
void WithTimeZone(const char* tz, F body) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    tavrel::testing::SetEnvironment("TZ", tz);
    body();
    tavrel::testing::SetEnvironment("TZ", old ? saved.c_str() : nullptr);
}

TEST(UnixTime, LocalTimeConversions) {
    WithTimeZone("MSK-3", [] {
        short day, month, year, second, minute, hour;
        UTC_DateTime(1621425600, day, month, year, second, minute, hour);
        EXPECT_EQ(std::vector<short>({day, month, year, second, minute, hour}),
                  std::vector<short>({19, 5, 2021, 0, 0, 15}));
        EXPECT_EQ(DateTime_UTC(19, 5, 2021, 0, 0, 15), 1621425600u);
        UTC_DateTime(0xFFFFFFFFu, day, month, year, second, minute, hour);  // unsigned: 2106
        EXPECT_EQ(year, 2106);
    });
}

TEST(Wait, ReturnsForZeroAndNegativeTimes) {
    wwait(0);
    wwait(-5);
    wwait(1);
}

}  // namespace
