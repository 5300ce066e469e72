// GOST R 34.11-94 hash with the test parameter set (the S-boxes of id-GostR3411-94-TestParamSet,
// used by the standard's own examples and by RFC 5831) and a zero initial hash value.
//
// The digest is the hash value as a byte string, least significant byte first, as hashing tools
// print it: the empty message gives ce85b99c…49490f8d. (RFC 5831 and the standard print the same
// value as a 256-bit number, most significant byte first.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrel::documents {

inline constexpr std::size_t kGostBlockSize = 32;
using GostBlock = std::span<const std::uint8_t, kGostBlockSize>;
using GostDigest = std::array<std::uint8_t, 32>;

// Incremental hasher. Not thread-safe; copyable (a copy continues independently).
class Gost3411 {
public:
    Gost3411() = default;

    // Compresses one block into the hash value without adding it to the length counter or the
    // control sum. Used to key the hash with a constant before the message (file certificates);
    // call it before Update.
    void Mix(GostBlock block);

    void Update(std::span<const std::uint8_t> data);

    // The digest of everything given so far; the hasher stays usable.
    GostDigest Digest() const;

private:
    void AbsorbBlock(const std::uint8_t* block);

    std::uint64_t hash_[4]{};
    std::uint64_t sum_[4]{};
    std::uint64_t bytes_ = 0;  // message length; the 256-bit bit counter is derived from it
    std::uint8_t pending_[kGostBlockSize]{};
    std::size_t pendingLen_ = 0;
};

// One-shot digest of `data`.
GostDigest Gost3411Hash(std::span<const std::uint8_t> data);

}  // namespace tavrel::documents
