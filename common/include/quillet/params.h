// Readers of answer fields: a cursor walks through a drive answer (or a stored record) and each
// field is decoded by its parameter type code.
//
// Buffer, cursor and room: every reader gets the buffer start, its total length and a cursor into
// it (by pointer, advanced past each field read). The last two bytes of the buffer are the frame's
// CRC and never data: room = length - (cursor - start) - 2. With no room left (cursor at or past
// the data end) nothing is read: numbers are 0, the size is 0 and the result is 0 (success).
// A cursor before the start counts as the start.
//
// Result: 0 on success, kParamError (519) for a type code that the reader does not take, a BCD
// nibble above 9, a VLQ longer than allowed or without an end byte, a zero divisor, a required
// size of 0, a fixed-width field that does not fit in the room left, a radix outside 2..36, or an
// output buffer too small for the value. For bad BCD and VLQ data the value is still delivered
// and the cursor still advances; in every other error case nothing is read or written.
//
// Text is code page 866 on the wire; with the OEM flag set a text field is converted to UTF-8.
// The readers never read outside [start, start + length).
#pragma once

#include <cstddef>
#include <cstdint>

#include "quillet/types.h"

inline constexpr int kParamError = 519;

// Parameter type codes by field encoding (one representative where several codes share it;
// every code of the table is accepted by the readers).
namespace quillet::ptype {
inline constexpr uchar kText = 1;          // code page 866 text, rest of the buffer
inline constexpr uchar kBcd = 6;           // packed BCD integer, 6 bytes
inline constexpr uchar kBcdDate = 7;       // EKDate date part, BCD
inline constexpr uchar kBcdAmount = 10;    // packed BCD amount in hundredths, 6 bytes
inline constexpr uchar kAmount = 11;       // little-endian amount in hundredths, width = size
inline constexpr uchar kDecimal = 12;      // decimal-point byte + little-endian integer
inline constexpr uchar kVlqAmount = 13;    // VLQ amount in hundredths
inline constexpr uchar kTlv = 15;          // nested tag, length, value
inline constexpr uchar kBcdOrBytes = 17;   // BCD in numeric readers, bytes in the text reader
inline constexpr uchar kDate = 26;         // EKDate date part, plain
inline constexpr uchar kDateOf5 = 31;      // EKDate, plain, 5 bytes, date part used
inline constexpr uchar kByte = 32;         // unsigned byte
inline constexpr uchar kWord = 33;         // 16-bit little-endian
inline constexpr uchar kWordBE = 34;       // 16-bit big-endian
inline constexpr uchar kUInt24BE = 48;     // 24-bit big-endian
inline constexpr uchar kDword = 49;        // 32-bit little-endian
inline constexpr uchar kBytes = 50;        // byte string, rest of the buffer
inline constexpr uchar kFNDateTime = 51;   // FNDateTime
inline constexpr uchar kFixed48 = 52;      // 48-bit little-endian, 8 decimals
inline constexpr uchar kFixed40 = 54;      // 40-bit little-endian, 8 decimals
inline constexpr uchar kTextZ = 56;        // text (written with its terminator)
inline constexpr uchar kUnixLocal = 57;    // Unix seconds shown in local time
inline constexpr uchar kDwordBE = 65;      // 32-bit big-endian
inline constexpr uchar kUnix = 66;         // Unix seconds without time zone
inline constexpr uchar kNKMTime = 67;      // NKMTime
inline constexpr uchar kFixed64 = 68;      // 64-bit little-endian, 8 decimals
inline constexpr uchar kTextFlagged = 97;  // OEM flag byte, then text
}  // namespace quillet::ptype

// Text reader: the field as display text (numbers in `radix`, amounts with the regional decimal
// separator, dates in the regional forms), or the raw bytes for byte-string codes (without a
// terminator). `size` in: the field width or 0 for the natural one; out: the width used.
// `conv` points to the OEM flag byte (may be null: no conversion); code 97 stores its leading
// flag byte there and the text is the remaining size - 1 bytes.
// Classic form: `out` must hold the text and its terminator (size + 1 bytes for byte strings; a
// converted text is cut at a character boundary to size + 1 bytes).
int _GetParam(uchar* buf, ushort len, uchar** cursor, uchar* out, uchar* conv, uchar type,
              ushort& size, int radix);
// Bounded form: kParamError, nothing read, when the result does not fit into `capacity` bytes
// (a converted text is cut at a character boundary instead).
int _GetParam(uchar* buf, ushort len, uchar** cursor, uchar* out, std::size_t capacity, uchar* conv,
              uchar type, ushort& size, int radix);

// Raw reader for the codes 1, 8, 15, 24, 40, 50, 56, 58, 64, 97: copies the field's bytes (text
// codes terminated and converted like the text reader). When *out is null a buffer is allocated
// with new[] (released by the caller with delete[]). `radix` is not used.
// Classic form: a caller's *out must hold size + 1 bytes.
int _GetParam(uchar* buf, ushort len, uchar** cursor, uchar** out, uchar* conv, uchar type,
              ushort& size, int radix);
// Bounded form: `capacity` is the size of a caller's *out (ignored when *out is null).
int _GetParam(uchar* buf, ushort len, uchar** cursor, uchar** out, std::size_t capacity,
              uchar* conv, uchar type, ushort& size, int radix);

// Amounts (codes 11, 14, 12, 16, 13) as a double.
int _GetParam(uchar* buf, ushort len, uchar** cursor, double& out, uchar type, ushort& size);
// Dates and times (codes 7, 26, 31, 51, 67, 57, 66).
int _GetParam(uchar* buf, ushort len, uchar** cursor, TDateTime& out, uchar type);
// Integers: the one-byte codes, 6, 17, 22, 30, 33, 34, 48, 49, 65 (the 64-bit reader also 52,
// 54, 68).
int _GetParam(uchar* buf, ushort len, uchar** cursor, ulong32& out, uchar type);
int _GetParam(uchar* buf, ushort len, uchar** cursor, std::uint64_t& out, uchar type);

// Fixed point text of value / divisor: the whole part with at least two digits, a point and the
// remainder with at least eight ("%02d.%08u"): with the divisor 100000000, 5575222200 prints
// 55.75222200. The whole part is printed in full and a negative quotient with a leading minus
// (the classic 16-bit whole part wrapped above 32767). A divisor of 0 counts as 1.
// Classic form: `out` holds kFormatPrecSize bytes, enough for every value.
inline constexpr std::size_t kFormatPrecSize = 32;
char* FormatPrec(std::int64_t value, std::int32_t divisor, char* out);
// Bounded form: an empty text (when capacity > 0) if the text does not fit.
char* FormatPrec(std::int64_t value, std::int32_t divisor, char* out, std::size_t capacity);
// The same for an unsigned value: every 64-bit value prints as the positive number it is (the
// unsigned fixed-point fields, where erased memory reads as all ones).
char* FormatPrecUnsigned(std::uint64_t value, std::uint32_t divisor, char* out,
                         std::size_t capacity = kFormatPrecSize);
