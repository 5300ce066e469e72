// Integer, digit-string and bit codecs shared by the protocol, archive and application code.
//
// Packed BCD keeps two decimal digits per byte, the most significant digits first; nibble 0xF
// stands for a blank in the text forms. VLQ is the big-endian base-128 form (bit 7 set in every
// byte but the last). Bit numbers are 1-based (bit 1 = mask 0x01).
//
// Functions that write into a caller's buffer come in two forms: the classic one, whose contract
// states how much room the caller must provide, and one that also takes the buffer's capacity
// and refuses (returns false) instead of writing past it. All functions are reentrant.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quillet/types.h"

// ---- Packed BCD ---------------------------------------------------------------------------

// Zero-fills `len` bytes and stores `value` as packed BCD, last byte = least significant digits.
// Digits that do not fit are dropped (123456 into 2 bytes gives 34 56). len <= 0 writes nothing.
void int2pck(std::uint64_t value, uchar* out, short len);

// Reads `len` packed BCD bytes. Returns false when a nibble is above 9; that nibble still counts
// with its face value (the byte 1F gives 25). len <= 0 gives 0 and true.
bool pck2int(const uchar* bcd, short len, std::uint64_t& result);

// Writes the text form of BCD bytes: per nibble its decimal value, or a blank for 0xF (nibbles
// 0xA..0xE give "10".."14"). Bytes 12 34 5F give "12345 ".
// Classic form: `out` must hold 4 * len + 1 bytes. Always true.
bool bcd2str(const uchar* bcd, ushort len, char* out);
// Bounded form: false (and an empty text when capacity > 0) when the text does not fit.
bool bcd2str(const uchar* bcd, ushort len, char* out, std::size_t capacity);

// Reads the first `len` characters of `text` as hex pairs ("%2x"), a blank counting as F, into
// len / 2 bytes. False without writing when len is odd or above 16. A pair that does not start
// with a hex digit gives 0xFF; a pair whose second character is not a hex digit gives its first
// digit. A text shorter than `len` is read up to its terminator (missing characters are not hex
// digits); a null text is refused. Classic form: `out` must hold len / 2 bytes.
bool str2bcd(const char* text, ushort len, uchar* out);
// Bounded form: also false without writing when len / 2 exceeds `capacity`.
bool str2bcd(const char* text, ushort len, uchar* out, std::size_t capacity);

// ---- VLQ ----------------------------------------------------------------------------------

// Writes `value` as a VLQ and sets *count to the bytes written (0 gives one byte 00; 300 gives
// 82 2C). Classic form: writes at most 8 bytes, so only values below 2^56 are encoded; a larger
// value writes nothing and sets *count to 0.
void int2vlq(std::uint64_t value, uchar* out, ushort* count);
// Bounded form: any 64-bit value (up to 10 bytes). False, nothing written and *count = 0 when
// the encoding needs more than `capacity` bytes.
bool int2vlq(std::uint64_t value, uchar* out, std::size_t capacity, ushort* count);

// Reads a VLQ: bytes while bit 7 is set, result = result * 128 + (byte & 0x7F), *count = bytes
// consumed (at least 1); bits beyond 64 are lost. Classic form: no bound of its own, the caller
// guarantees an end byte. Always true.
bool vlq2int(const uchar* in, ushort* count, std::uint64_t& result);
// Bounded form: reads at most `available` bytes; false when no end byte lies among them (then
// *count = bytes read and `result` holds what was accumulated). available == 0: false, count 0.
bool vlq2int(const uchar* in, std::size_t available, ushort* count, std::uint64_t& result);

// ---- Fixed-width integers -----------------------------------------------------------------

// Writes the low min(len, 8) bytes of `value` big-endian into the first bytes of `out` and
// returns `out`. len <= 0 writes nothing.
uchar* pack_bin(uchar* out, short len, std::uint64_t value);
// Value of the first min(len, 8) bytes, big-endian / little-endian. len <= 0 gives 0.
std::uint64_t unpack_bin(const uchar* in, short len);
std::uint64_t unpack_bin1(const uchar* in, short len);

// Byte order reversal of a 16-bit and a 32-bit value (host <-> network order).
ushort iton(ushort value);
ulong32 lton(ulong32 value);

// ---- Numbers ------------------------------------------------------------------------------

// base^n by n wrapping 64-bit multiplications; n <= 0 gives 1.
std::uint64_t degree(std::uint64_t base, short n);
// Count of significant bytes, 1..8 (0 and 255 give 1, 256 gives 2, 2^32 gives 5).
short GetIntLen(std::uint64_t value);
// Number of decimal places: multiplications by 10 until the fractional part is <= 1e-10
// (12.5 -> 1, 0.125 -> 3, negative -> 0; NaN and infinities -> 0).
int GetPointPos(double value);
// Multiplies by 10 until the fractional part is <= 1e-5, then truncates (12.34 -> 1234).
// NaN gives 0; results beyond the 64-bit range saturate.
std::int64_t FloatToInt(double value);
// The value rounded to two decimals exactly as "%.2f" rounds it.
double dround(double value);

// ---- Bits ---------------------------------------------------------------------------------

// Sets or clears bit 1..8 of *byte; other bit numbers leave it unchanged.
void SetBitVal(uchar* byte, int bit, bool on);
// Sets or clears bit 1..32 of *word; other bit numbers leave it unchanged.
void SetBitVal(ulong32* word, int bit, bool on);
// Whether bit 1..32 of `word` is set; false for other bit numbers.
bool GetBitVal(ulong32 word, int bit);
// (value >> (first - 1)) & mask, mask = 2^count - 1 for count 2..8, else 1.
// A first bit outside 1..8 gives 0.
uchar GetBitsVal(uchar value, int first, int count);

// ---- Digit texts --------------------------------------------------------------------------

// True when `text` has at most 32 characters, each a blank, a tab or a decimal digit.
bool checkDigit(const char* text);

// Luhn (mod 10) check digit over the first 11 characters of `regNum` followed by the first 10 of
// `inn`; writes its value (0..9, not a character) into regNum[11] and returns it. Characters
// missing from a shorter text count as 0; non-digits count as (code - '0'), the result is still
// brought into 0..9. Classic form: `regNum` must hold at least 12 bytes.
int ChckRegNum(char* regNum, const char* inn);
// Bounded form: returns -1 without writing when `capacity` is below 12 or `regNum` is null.
// A null `inn` counts as an empty text.
int ChckRegNum(char* regNum, std::size_t capacity, const char* inn);

// Converts a number text between bases 2..65 over the digit alphabet
// "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!#$%&'()*+-./:;<=>?@[]^_`{|}~"; a character outside it
// counts as 65. The value is computed in unsigned 32-bit arithmetic (wrapping modulo 2^32) and
// written as an unsigned number; results for values 0..2^31-1 are the classic ones.
// Returns a malloc'ed text that the caller releases with free(); nullptr for a base outside
// 2..65, a null text, or when memory runs out.
char* NSconvert(const char* text, std::int32_t fromBase, std::int32_t toBase);
