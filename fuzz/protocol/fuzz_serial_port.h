// The byte stream that the fuzz target's serial port delivers.
#pragma once

#include <cstdint>
#include <span>

namespace fuzzlink {

// The bytes the next reads return, in order; the span must outlive the reads.
void SetLine(std::span<const std::uint8_t> bytes);

}  // namespace fuzzlink
