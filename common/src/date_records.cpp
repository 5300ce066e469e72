// The drive's compact date records <-> TDateTime and their text forms.
#include <cstdio>
#include <cstring>
#include <string>

#include "quillet/codecs.h"
#include "quillet/datetime.h"
#include "quillet/prompt.h"

using quillet::DateTimeFields;

namespace {

uchar ToBcd(int v) {
    return static_cast<uchar>((v / 10) * 16 + v % 10);
}

// Tens and units with their face values (nibbles above 9 are not rejected).
int FromBcd(uchar b) {
    std::uint64_t v = 0;
    pck2int(&b, 1, v);
    return static_cast<int>(v);
}

uchar YearByte(int year) {
    return static_cast<uchar>((year + 48) % 256);  // year - 2000 for 2000..2255
}

// Splits a value for a record; a date of the previous century becomes 2001 after a warning.
DateTimeFields FieldsForRecord(TDateTime value) {
    DateTimeFields f = quillet::DecodeDateTime(value);
    if (f.year < 2000) {
        f.year = 2001;
        quillet::Prompt({quillet::kLibraryWarningCaption,
                         "Недопустимое значение даты (прошлый век) было скорректировано!",
                         quillet::PromptIcon::Exclamation, quillet::PromptButtons::Ok});
    }
    return f;
}

TDateTime Build(int year, int month, int day, int hour, int minute, int second) {
    TDateTime v;
    return quillet::TryEncodeDateTime({year, month, day, hour, minute, second, 0}, v) ? v
                                                                                      : TDateTime{};
}

TDateTime BuildTime(int hour, int minute, int second) {
    TDateTime v;
    return quillet::TryEncodeTime(hour, minute, second, 0, v) ? v : TDateTime{};
}

// Copies `text` with its terminator when it fits; otherwise leaves an empty text.
bool Put(char* out, std::size_t capacity, const std::string& text) {
    if (text.size() + 1 > capacity) {
        if (capacity > 0) out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

std::string TimeText(const EKDate* rec, bool bcd) {
    unsigned hour = bcd ? FromBcd(rec->Hour) : rec->Hour;
    unsigned minute = bcd ? FromBcd(rec->Minute) : rec->Minute;
    if (hour > 24) hour = 0;
    if (minute > 60) minute = 0;
    char text[8];
    std::snprintf(text, sizeof text, "%2.2u:%2.2u", hour, minute);
    return text;
}

std::string EKDateText(const EKDate* rec) {
    TDateTime t;
    BezantToDate(t, rec);
    return quillet::DateToStr(t);
}

std::string EKDateDecText(const EKDate* rec) {
    TDateTime t;
    BezantToDateDec(t, rec);
    return quillet::DateToStr(t);
}

std::string NKMDateText(const NKMDate* rec, bool yearFirst) {
    TDateTime t;
    BezantToDate(t, rec, yearFirst);
    return quillet::DateToStr(t);
}

std::string NKMDateTimeText(const NKMDateTime* rec) {
    TDateTime t;
    BezantToDateTime(t, rec);
    return quillet::FormatDateTime("DD/MM/YYYY HH:MM:SS", t);
}

std::string FNDateTimeText(const FNDateTime* rec) {
    TDateTime t;
    BezantToDateTime(t, rec);
    return quillet::FormatDateTime("DD/MM/YYYY HH:MM", t);
}

std::string NKMTimeText(const NKMTime* rec) {
    TDateTime t;
    BezantToTime1(t, rec);
    return quillet::FormatDateTime("HH:MM:SS", t);
}

}  // namespace

// ---- To records ---------------------------------------------------------------------------

void DateToBezant(EKDate* rec, TDateTime value) {
    const DateTimeFields f = FieldsForRecord(value);
    rec->Year = ToBcd(YearByte(f.year));
    rec->Month = ToBcd(f.month);
    rec->Day = ToBcd(f.day);
}

void DateToBezantDec(EKDate* rec, TDateTime value) {
    const DateTimeFields f = FieldsForRecord(value);
    rec->Year = YearByte(f.year);
    rec->Month = static_cast<uchar>(f.month);
    rec->Day = static_cast<uchar>(f.day);
}

void TimeToBezant(EKDate* rec, TDateTime value, bool bcd) {
    const DateTimeFields f = quillet::DecodeDateTime(value);
    rec->Hour = bcd ? ToBcd(f.hour) : static_cast<uchar>(f.hour);
    rec->Minute = bcd ? ToBcd(f.minute) : static_cast<uchar>(f.minute);
}

void TimeToBezant1(NKMTime* rec, TDateTime value) {
    const DateTimeFields f = quillet::DecodeDateTime(value);
    rec->Hour = ToBcd(f.hour);
    rec->Minute = ToBcd(f.minute);
    rec->Second = ToBcd(f.second);
}

void DateTimeToBezant(NKMDateTime* rec, TDateTime value) {
    const DateTimeFields f = FieldsForRecord(value);
    rec->Year = ToBcd(YearByte(f.year));
    rec->Month = ToBcd(f.month);
    rec->Day = ToBcd(f.day);
    rec->Hour = ToBcd(f.hour);
    rec->Minute = ToBcd(f.minute);
    rec->Second = ToBcd(f.second);
}

void DateTimeToBezant(FNDateTime* rec, TDateTime value) {
    const DateTimeFields f = FieldsForRecord(value);
    rec->Year = YearByte(f.year);
    rec->Month = static_cast<uchar>(f.month);
    rec->Day = static_cast<uchar>(f.day);
    rec->Hour = static_cast<uchar>(f.hour);
    rec->Minute = static_cast<uchar>(f.minute);
}

// ---- From records -------------------------------------------------------------------------

void BezantToDate(TDateTime& out, const EKDate* rec) {
    out = Build(FromBcd(rec->Year) + 2000, FromBcd(rec->Month), FromBcd(rec->Day), 0, 0, 0);
}

void BezantToDateDec(TDateTime& out, const EKDate* rec) {
    out = Build(rec->Year + 2000, rec->Month, rec->Day, 0, 0, 0);
}

void BezantToTime(TDateTime& out, const EKDate* rec, bool bcd) {
    out = bcd ? BuildTime(FromBcd(rec->Hour), FromBcd(rec->Minute), 0)
              : BuildTime(rec->Hour, rec->Minute, 0);
}

void BezantToDate(TDateTime& out, const NKMDate* rec, bool yearFirst) {
    const uchar* b = rec->Bytes;
    const int year = FromBcd(yearFirst ? b[0] : b[2]) + 2000;
    const int day = FromBcd(yearFirst ? b[2] : b[0]);
    out = Build(year, FromBcd(b[1]), day, 0, 0, 0);
}

void BezantToTime1(TDateTime& out, const NKMTime* rec) {
    out = BuildTime(FromBcd(rec->Hour), FromBcd(rec->Minute), FromBcd(rec->Second));
}

void BezantToDateTime(TDateTime& out, const NKMDateTime* rec) {
    out = Build(FromBcd(rec->Year) + 2000, FromBcd(rec->Month), FromBcd(rec->Day),
                FromBcd(rec->Hour), FromBcd(rec->Minute), FromBcd(rec->Second));
}

void BezantToDateTime(TDateTime& out, const FNDateTime* rec) {
    out = Build(rec->Year + 2000, rec->Month, rec->Day, rec->Hour, rec->Minute, 0);
}

// ---- Text forms ---------------------------------------------------------------------------

void BezantToTimeStr(char* out, const EKDate* rec, bool bcd) {
    Put(out, kBezantTextSize, TimeText(rec, bcd));
}
bool BezantToTimeStr(char* out, std::size_t capacity, const EKDate* rec, bool bcd) {
    return Put(out, capacity, TimeText(rec, bcd));
}

void BezantToDateStr(char* out, const EKDate* rec) {
    Put(out, kBezantTextSize, EKDateText(rec));
}
bool BezantToDateStr(char* out, std::size_t capacity, const EKDate* rec) {
    return Put(out, capacity, EKDateText(rec));
}

void BezantToDateStr(char* out, const NKMDate* rec, bool yearFirst) {
    Put(out, kBezantTextSize, NKMDateText(rec, yearFirst));
}
bool BezantToDateStr(char* out, std::size_t capacity, const NKMDate* rec, bool yearFirst) {
    return Put(out, capacity, NKMDateText(rec, yearFirst));
}

void BezantToDateDecStr(char* out, const EKDate* rec) {
    Put(out, kBezantTextSize, EKDateDecText(rec));
}
bool BezantToDateDecStr(char* out, std::size_t capacity, const EKDate* rec) {
    return Put(out, capacity, EKDateDecText(rec));
}

void BezantToDateTimeStr(char* out, const NKMDateTime* rec) {
    Put(out, kBezantTextSize, NKMDateTimeText(rec));
}
bool BezantToDateTimeStr(char* out, std::size_t capacity, const NKMDateTime* rec) {
    return Put(out, capacity, NKMDateTimeText(rec));
}

void BezantToDateTimeStr(char* out, const FNDateTime* rec) {
    Put(out, kBezantTextSize, FNDateTimeText(rec));
}
bool BezantToDateTimeStr(char* out, std::size_t capacity, const FNDateTime* rec) {
    return Put(out, capacity, FNDateTimeText(rec));
}

void BezantToTimeStr1(char* out, const NKMTime* rec) {
    Put(out, kBezantTextSize, NKMTimeText(rec));
}
bool BezantToTimeStr1(char* out, std::size_t capacity, const NKMTime* rec) {
    return Put(out, capacity, NKMTimeText(rec));
}
