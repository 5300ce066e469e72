// Checksums of drive frames and stored records.
//
// All functions are reentrant and keep no state; the CRC table is constant data.
#pragma once

#include <cstdint>

#include "quillet/types.h"

// CRC-16/CCITT-FALSE (poly 0x1021, init 0xFFFF, no reflection, no final XOR) over `len` bytes,
// table-driven, one byte per step. Check value over "123456789" is 0x29B1; over 0 bytes 0xFFFF.
// Frames and records store the result little-endian (low byte first).
ushort CalcCS16(const uchar* data, ushort len);

// The same polynomial computed bit by bit from the caller's initial value, over a 32-bit count.
// init 0xFFFF equals CalcCS16; init 0 is CRC-16/XMODEM (check 0x31C3). Passing a previous result as
// `init` continues the CRC over split data.
ushort CRC16_ccitt_29B1(const uchar* data, ulong32 count, ushort init);

// Records that carry their own CRC in bytes 2..3 (little-endian): computes CalcCS16 over bytes 0..1
// and 4..len-1, stores it through `crc` when that is not null, and returns whether it equals the
// stored value. The record is not changed. To stamp a record, call this and write the computed
// value into bytes 2..3 low byte first.
// A record shorter than 4 bytes holds no CRC: returns false and leaves *crc untouched.
bool CalcCS16_Cmd23(const uchar* record, ushort len, ushort* crc = nullptr);

// True when every one of `len` bytes equals `value`; true for len <= 0.
bool CheckBuf(const uchar* buf, std::int32_t len, uchar value);
