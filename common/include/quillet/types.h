// Vocabulary types shared by every library of the project.
#pragma once

#include <compare>
#include <cstdint>

using uchar = std::uint8_t;
using ushort = std::uint16_t;
using ulong32 = std::uint32_t;  // the drive protocol's 32-bit "unsigned long"

// Opaque handle of an owner window (null for none); the libraries only pass it on.
using WindowHandle = void*;

// Date-time value: days since 30 December 1899, the time of day as the fraction; 0 is the empty
// date. A distinct type (not a plain double) so that overloads taking a double and a date differ.
struct TDateTime {
    double Val = 0.0;
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double v) : Val(v) {}
    friend constexpr auto operator<=>(const TDateTime&, const TDateTime&) = default;
};
