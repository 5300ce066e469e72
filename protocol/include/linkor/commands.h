// The command set of TLinkor: shared settings and rules of the command methods, and the document
// records they produce (linkor/reports.h).
//
// Rules that every command method follows:
// - One exchange: the request fields, CommandExec with the method's timeouts, then the answer
//   fields in order. The result is the error code as it stands after the last step (0 = success);
//   FNReset returns a truth value and DOKAR_D1 a status of its own.
// - A failed exchange (transport error, CRC mismatch, a drive answer code) returns its code and
//   leaves every output untouched, except where a method says otherwise (the 0xFF prefill of
//   the memory and log reads, the codes of DOKAR_26, the decoding of DOKAR_BF/DOKAR_B6 under
//   0x320 and of DOKAR_26 under every drive answer code).
// - A request that cannot be built (a null request buffer with a nonzero length, a field that
//   does not fit the command buffer) is not sent: the method returns kCommandRefused.
// - An answer field that cannot be decoded leaves 519 in the error state; the remaining fields
//   are still read and the method returns 519.
// - A null output pointer means "not wanted": the field is read and dropped.
// - Timeouts given in milliseconds (argument T) become T / 1000 seconds (at most 255); values
//   below 1000 select the transport's default.
// - Text outputs are UTF-8, NUL-terminated and cut at a whole character to their buffer (a
//   std::span; an empty one means "not wanted"). A text field of n characters of code page 866
//   needs Cp866Utf8Capacity(n) = 3n + 1 bytes to keep every character (a Cyrillic letter takes
//   two bytes, a box-drawing sign three); the record members of linkor/reports.h are that size.
// - Answer bytes never pass the caller's buffer: methods that take "every answer byte" take a
//   std::span (its size is the capacity) and report how many bytes they wrote; an answer longer
//   than the buffer fills it, and the method returns 519. Where a method takes a pointer with a
//   requested length, that length is the buffer's capacity, and a length of 0 reads nothing.
#pragma once

#include "linkor/reports.h"
#include "quillet/types.h"

namespace linkor {

// Result of a command whose request cannot be built, and of DOKAR_50 for an extended answer of a
// document type that has no extended record.
inline constexpr ushort kCommandRefused = 0x701;

// The service byte: the fixed first request byte of every memory-statistics command (0x64); the
// drive refuses 0x64 requests without the value it expects. Each connection takes it from
// FNOpts::ServiceByte (TLinkor::GetServiceByte); 0 there stands for this default.
inline constexpr uchar kDefaultServiceByte = 0x5A;

}  // namespace linkor
