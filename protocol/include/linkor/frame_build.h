// A whole frame around a code and its data, for programs that play the drive's side of a link
// (test peers, benchmarks). TLinkor builds its own frames in place, without allocating.
#pragma once

#include <span>
#include <vector>

#include "quillet/types.h"

namespace linkor::frame {

// Start byte 0x04, LEN (code + data, little-endian), code, data, CRC-16 low byte first.
std::vector<uchar> Build(uchar code, std::span<const uchar> data);

}  // namespace linkor::frame
