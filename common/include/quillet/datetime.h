// Date-time values: the calendar of TDateTime, the drive's compact date records and Unix time.
//
// TDateTime counts days since 30 December 1899 with the time of day as the fraction; 0 is the
// empty date. For values before that day the whole part is negative and the fraction still
// counts forward from midnight (-1.25 is 29 December 1899 06:00).
//
// Record years hold (year - 2000); BCD fields hold tens in the high nibble (21 -> 0x21), plain
// fields the value itself (21 -> 0x15). All functions are reentrant; the record writers may raise
// the warning prompt (quillet/prompt.h), which blocks the calling thread until answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quillet/types.h"

namespace quillet {

// ---- Calendar -----------------------------------------------------------------------------

struct DateTimeFields {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Splits a value (rounded to the millisecond). False for values outside years 1..9999 or NaN;
// the fields then hold the empty date.
bool DecodeDateTime(TDateTime value, DateTimeFields& fields);
DateTimeFields DecodeDateTime(TDateTime value);

// Builds a value; false (and `value` untouched) for impossible dates or times: years outside
// 1..9999, 30 February, hour 24 or more, minute or second 60 or more, millisecond 1000 or more.
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& value);
bool TryEncodeDateTime(const DateTimeFields& fields, TDateTime& value);

// Formats by a pattern (letters case-insensitive): D/DD day, M/MM month, YY/YYYY year,
// H/HH hour, N/NN minute (M/MM right after an hour token is the minute too), S/SS second,
// Z/ZZZ millisecond, "/" the regional date separator, ":" the regional time separator, text in
// '...' or "..." quotes literally; any other character is copied.
std::string FormatDateTime(std::string_view pattern, TDateTime value);

// The date in the user's short date pattern (quillet/regional.h).
std::string DateToStr(TDateTime value);

}  // namespace quillet

// ---- The drive's compact records ----------------------------------------------------------
// Plain byte records (alignment 1): a byte pointer into a frame may be cast to them.

struct EKDate {  // date bytes BCD or plain by function; time bytes BCD or plain by a flag
    uchar Year, Month, Day, Hour, Minute;
};
struct NKMDate {  // BCD; year, month, day when the order flag is true, else day, month, year
    uchar Bytes[3];
};
struct NKMTime {  // BCD
    uchar Hour, Minute, Second;
};
struct NKMDateTime {  // BCD
    uchar Year, Month, Day, Hour, Minute, Second;
};
struct FNDateTime {  // plain values
    uchar Year, Month, Day, Hour, Minute;
};
static_assert(sizeof(EKDate) == 5 && sizeof(NKMDate) == 3 && sizeof(NKMTime) == 3 &&
              sizeof(NKMDateTime) == 6 && sizeof(FNDateTime) == 5);

// Text sizes: the longest pattern text ("DD/MM/YYYY HH:MM:SS") needs 20 bytes with its
// terminator. The classic text forms below assume a buffer of kBezantTextSize bytes; a longer
// text (only a long regional short date pattern can produce one) gives an empty text.
inline constexpr std::size_t kBezantTextSize = 32;

// To records. Dates before 2000 are stored as 2001 after a warning prompt (date writers only).
void DateToBezant(EKDate* rec, TDateTime value);            // bytes 0..2, BCD
void DateToBezantDec(EKDate* rec, TDateTime value);         // bytes 0..2, plain
void TimeToBezant(EKDate* rec, TDateTime value, bool bcd);  // bytes 3..4
void TimeToBezant1(NKMTime* rec, TDateTime value);          // BCD
void DateTimeToBezant(NKMDateTime* rec, TDateTime value);   // BCD
void DateTimeToBezant(FNDateTime* rec, TDateTime value);    // plain

// From records. `out` is always written; fields the calendar rejects give 0.0.
void BezantToDate(TDateTime& out, const EKDate* rec);                   // bytes 0..2, BCD
void BezantToDateDec(TDateTime& out, const EKDate* rec);                // bytes 0..2, plain
void BezantToTime(TDateTime& out, const EKDate* rec, bool bcd);         // bytes 3..4
void BezantToDate(TDateTime& out, const NKMDate* rec, bool yearFirst);  // BCD
void BezantToTime1(TDateTime& out, const NKMTime* rec);
void BezantToDateTime(TDateTime& out, const NKMDateTime* rec);
void BezantToDateTime(TDateTime& out, const FNDateTime* rec);  // seconds 0

// From records to text. Classic forms: `out` holds kBezantTextSize bytes. Bounded forms: false
// (and an empty text when capacity > 0) when the text does not fit.
// "HH:MM" from bytes 3..4; an hour above 24 or a minute above 60 prints as 00.
void BezantToTimeStr(char* out, const EKDate* rec, bool bcd);
bool BezantToTimeStr(char* out, std::size_t capacity, const EKDate* rec, bool bcd);
// Short dates (regional pattern) of BezantToDate / BezantToDateDec.
void BezantToDateStr(char* out, const EKDate* rec);
bool BezantToDateStr(char* out, std::size_t capacity, const EKDate* rec);
void BezantToDateStr(char* out, const NKMDate* rec, bool yearFirst);
bool BezantToDateStr(char* out, std::size_t capacity, const NKMDate* rec, bool yearFirst);
void BezantToDateDecStr(char* out, const EKDate* rec);
bool BezantToDateDecStr(char* out, std::size_t capacity, const EKDate* rec);
// "DD/MM/YYYY HH:MM:SS" and "DD/MM/YYYY HH:MM".
void BezantToDateTimeStr(char* out, const NKMDateTime* rec);
bool BezantToDateTimeStr(char* out, std::size_t capacity, const NKMDateTime* rec);
void BezantToDateTimeStr(char* out, const FNDateTime* rec);
bool BezantToDateTimeStr(char* out, std::size_t capacity, const FNDateTime* rec);
// "HH:MM:SS".
void BezantToTimeStr1(char* out, const NKMTime* rec);
bool BezantToTimeStr1(char* out, std::size_t capacity, const NKMTime* rec);

// ---- Unix time ----------------------------------------------------------------------------

// Local time of Unix seconds (thread-safe conversion). Falls back to 1.1.1900 00:00:00 when the
// conversion fails. Field order: day, month, year, second, minute, hour.
void UTC_DateTime(ulong32 unixSeconds, short& day, short& month, short& year, short& second,
                  short& minute, short& hour);
// Unix seconds of a local time (daylight saving flag 0); 0xFFFFFFFF (-1) when it cannot be
// represented.
ulong32 DateTime_UTC(short day, short month, short year, short second, short minute, short hour);

// Unix seconds without a time zone, taken as signed 32-bit (2^31 is 13.12.1901 20:45:52).
TDateTime LongToUNIXdt(ulong32 unixSeconds);
// Back to Unix seconds (milliseconds dropped, truncated to 32 bits); 0 when the whole-day part
// is 0. Exact for the years 1901..2099.
ulong32 UNIXdtToLong(TDateTime value);

// Suspends the calling thread for `milliseconds` (nothing for 0 or less).
void wwait(short milliseconds);
