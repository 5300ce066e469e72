// TMistrel: the error state of one drive connection and the Russian names of its codes.
//
// Codes are 16-bit and grouped in sections of 256: 0x01xx port and device, 0x02xx transport and
// frame, 0x03xx answers of the drive (0x300 + answer code). 0 means no error.
//
// Thread safety: one object belongs to one connection and is used from one thread at a time; the
// naming functions are reentrant.
#pragma once

#include <cstddef>
#include <string>

#include "quillet/types.h"

class TMistrel {
public:
    TMistrel(WindowHandle parent, ulong32 lang);
    ~TMistrel();

    // The error state. TLinkor reads and writes these fields directly after every exchange.
    ushort ErrCode = 0;   // 0 = no error
    ushort ExCode = 0;    // the transport's additional code (FTDI steps); 0 for the serial port
    ushort SubCode = 0;   // low four bits of an answer code that has bit 6 set
    ulong32 CalcCrc = 0;  // the CRC computed over an answer whose stored CRC did not match
    uchar Notice = 0;     // bit 7 of the last answer code (the drive has a notice)

    ushort GetErrCode() const { return ErrCode; }
    void SetErrCode(ushort code) { ErrCode = code; }
    // Clears the whole error state.
    void Clear();

    // True when the current error code lies in section .. section + 0xFF.
    bool InSect(ushort section) const;

    // The UTF-8 name of the current error code (with the sub-code where it matters), of any
    // code, and of the extended code. An unknown code is named by its number.
    std::string GetErrName() const;
    std::string GetErrName(ushort code) const;
    std::string GetErrExName() const;

    // The same names copied into a caller's buffer of `cap` bytes: cut at a whole UTF-8
    // character when they do not fit, always NUL-terminated (nothing is written when cap is 0).
    // Return `out`.
    char* GetErrName(char* out, std::size_t cap) const;
    char* GetErrName(ushort code, char* out, std::size_t cap) const;
    char* GetErrExName(char* out, std::size_t cap) const;

    // The name of a code, or null when it has none (no number fallback).
    static const char* KnownName(ushort code);
    static const char* KnownExName(ushort exCode);

    // The owner window of messages; the libraries only keep it.
    void SetParentWnd(WindowHandle wnd) { parent_ = wnd; }
    WindowHandle GetParentWnd() const { return parent_; }
    // The language selector given by the connection; names are Russian whatever its value.
    ulong32 GetLang() const { return lang_; }

private:
    WindowHandle parent_;
    ulong32 lang_;
};
