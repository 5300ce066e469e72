// GOST R 34.11-94 step function and the message loop around it.
//
// Words: a 256-bit block is four 64-bit words, least significant first, each read little-endian
// from the byte string. The step function f(H, M) is
//   keys:    K1 = P(H ^ M); then U = A(U) ^ C_j, V = A(A(V)), K_j = P(U ^ V) for j = 2..4
//   encrypt: S = E_K4(h4) || E_K3(h3) || E_K2(h2) || E_K1(h1)  (GOST 28147-89, 32 rounds)
//   mix:     H' = psi^61(H ^ psi(M ^ psi^12(S)))
// The four encryptions are independent and run interleaved, which keeps the table loads of the
// cipher busy instead of waiting on one round after another.
#include "tavrel/documents/gost3411.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrel::documents {
namespace {

// id-GostR3411-94-TestParamSet: S-box K1 (lowest nibble) … K8 (highest nibble).
constexpr std::uint8_t kSbox[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
};

// The round function's substitution and 11-bit rotation folded into one table per input byte.
struct RoundTables {
    std::uint32_t t[4][256];
};

constexpr RoundTables MakeRoundTables() {
    RoundTables r{};
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 256; ++b) {
            const std::uint32_t sub =
                (std::uint32_t{kSbox[2 * i + 1][b >> 4]} << 4) | kSbox[2 * i][b & 15];
            r.t[i][b] = std::rotl(sub << (8 * i), 11);
        }
    }
    return r;
}

constexpr RoundTables kRound = MakeRoundTables();

inline std::uint32_t RoundF(std::uint32_t x) {
    return kRound.t[0][x & 0xFF] ^ kRound.t[1][(x >> 8) & 0xFF] ^ kRound.t[2][(x >> 16) & 0xFF] ^
           kRound.t[3][x >> 24];
}

// C3 of the key generation (C2 = C4 = 0).
constexpr std::uint64_t kC3[4] = {0xFF00FF00FF00FF00ULL, 0x00FF00FF00FF00FFULL,
                                  0xFF0000FF00FFFF00ULL, 0xFF00FFFF000000FFULL};

using Block = std::uint64_t[4];
using Key = std::uint32_t[8];

inline std::uint64_t LoadLe64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline void StoreLe64(std::uint64_t v, std::uint8_t* p) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

inline void LoadBlock(const std::uint8_t* p, Block out) {
    for (int i = 0; i < 4; ++i) out[i] = LoadLe64(p + 8 * i);
}

// A(y4||y3||y2||y1) = (y1 ^ y2)||y4||y3||y2.
inline void TransformA(Block y) {
    const std::uint64_t top = y[0] ^ y[1];
    y[0] = y[1];
    y[1] = y[2];
    y[2] = y[3];
    y[3] = top;
}

// P: byte 8i + k of W becomes byte 4k + i of the key, so subkey k gathers byte k of each word:
// a 4 x 8 byte transpose.
#if defined(__SSE2__)
inline void TransformP(const Block w, Key key) {
    // Little-endian words: byte k of w[i] is at w + 8i + k. Interleave bytes of w0/w1 and of
    // w2/w3, then 16-bit pairs of those, giving w0[k] w1[k] w2[k] w3[k] for k = 0..7.
    const __m128i w01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
    const __m128i w23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 2));
    const __m128i a = _mm_unpacklo_epi8(w01, _mm_srli_si128(w01, 8));
    const __m128i b = _mm_unpacklo_epi8(w23, _mm_srli_si128(w23, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(key), _mm_unpacklo_epi16(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(key + 4), _mm_unpackhi_epi16(a, b));
}
#else
inline void TransformP(const Block w, Key key) {
    for (int k = 0; k < 8; ++k) {
        const int s = 8 * k;
        key[k] = static_cast<std::uint32_t>((w[0] >> s) & 0xFF) |
                 static_cast<std::uint32_t>(((w[1] >> s) & 0xFF) << 8) |
                 static_cast<std::uint32_t>(((w[2] >> s) & 0xFF) << 16) |
                 static_cast<std::uint32_t>(((w[3] >> s) & 0xFF) << 24);
    }
}
#endif

void GenerateKeys(const Block h, const Block m, Key keys[4]) {
    Block u = {h[0], h[1], h[2], h[3]};
    Block v = {m[0], m[1], m[2], m[3]};
    Block w;
    for (int j = 0; j < 4; ++j) {
        if (j > 0) {
            TransformA(u);
            if (j == 2) {
                for (int i = 0; i < 4; ++i) u[i] ^= kC3[i];
            }
            TransformA(v);
            TransformA(v);
        }
        for (int i = 0; i < 4; ++i) w[i] = u[i] ^ v[i];
        TransformP(w, keys[j]);
    }
}

// GOST 28147-89 simple-substitution encryption of h1..h4, each with its own key. Subkeys run
// K0..K7 three times, then K7..K0; the last round leaves the halves unswapped.
void Encrypt4(const Key keys[4], const Block in, Block out) {
    std::uint32_t n1[4];
    std::uint32_t n2[4];
    for (int j = 0; j < 4; ++j) {
        n1[j] = static_cast<std::uint32_t>(in[j]);
        n2[j] = static_cast<std::uint32_t>(in[j] >> 32);
    }
#pragma GCC unroll 16
    for (int r = 0; r < 32; r += 2) {
        const int a = r < 24 ? r % 8 : 7 - r % 8;
        const int b = r < 24 ? (r + 1) % 8 : 7 - (r + 1) % 8;
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) n2[j] ^= RoundF(n1[j] + keys[j][a]);
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) n1[j] ^= RoundF(n2[j] + keys[j][b]);
    }
    for (int j = 0; j < 4; ++j) out[j] = (std::uint64_t{n1[j]} << 32) | n2[j];
}

// psi(y16||…||y1) = (y1^y2^y3^y4^y13^y16)||y16||…||y2 over 16-bit words. Repeated application
// walks the word sequence w[k+16] = w[k]^w[k+1]^w[k+2]^w[k+3]^w[k+12]^w[k+15], so psi^n is the
// sixteen words from w[n] on. Lanes are four words each (lane g holds w[4g..4g+3]); this fills
// lanes 4 .. 4+Groups-1 from lanes 0..3.
template <int Groups>
inline void ExtendPsi(std::uint64_t* w) {
#pragma GCC unroll 16
    for (int g = 0; g < Groups; ++g) {
        const std::uint64_t a = w[g];
        const std::uint64_t b = w[g + 1];
        const std::uint64_t c = w[g + 3];
        // Word m of t: w[k+m] ^ w[k+m+1] ^ w[k+m+2] ^ w[k+m+3] ^ w[k+m+12], plus w[k+15] in
        // word 0, so that the prefix XOR chains every new word onto the one before.
        std::uint64_t t = a ^ ((a >> 16) | (b << 48)) ^ ((a >> 32) | (b << 32)) ^
                          ((a >> 48) | (b << 16)) ^ c ^ (c >> 48);
        t ^= t << 16;
        t ^= t << 32;
        w[g + 4] = t;
    }
}

void Compress(Block h, const Block m) {
    Key keys[4];
    GenerateKeys(h, m, keys);

    std::uint64_t w[20];
    Encrypt4(keys, h, w);

    // psi^12(S) is lanes 3..6.
    ExtendPsi<3>(w);
    std::uint64_t x[5];
    for (int i = 0; i < 4; ++i) x[i] = w[3 + i] ^ m[i];

    // psi(X) starts one word into the sequence.
    ExtendPsi<1>(x);
    for (int i = 0; i < 4; ++i) w[i] = ((x[i] >> 16) | (x[i + 1] << 48)) ^ h[i];

    // psi^61 starts at word 61 = lane 15, word 1.
    ExtendPsi<16>(w);
    for (int i = 0; i < 4; ++i) h[i] = (w[15 + i] >> 16) | (w[16 + i] << 48);
}

// sum += block (mod 2^256).
inline void AddBlock(Block sum, const Block block) {
    unsigned carry = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t s = sum[i] + block[i];
        const unsigned c1 = s < sum[i];
        sum[i] = s + carry;
        carry = c1 | (sum[i] < s);
    }
}

}  // namespace

void Gost3411::Mix(GostBlock block) {
    Block m;
    LoadBlock(block.data(), m);
    Compress(hash_, m);
}

void Gost3411::AbsorbBlock(const std::uint8_t* block) {
    Block m;
    LoadBlock(block, m);
    AddBlock(sum_, m);
    Compress(hash_, m);
}

void Gost3411::Update(std::span<const std::uint8_t> data) {
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    bytes_ += n;
    if (pendingLen_ > 0) {
        const std::size_t take = std::min(n, kGostBlockSize - pendingLen_);
        std::memcpy(pending_ + pendingLen_, p, take);
        pendingLen_ += take;
        p += take;
        n -= take;
        if (pendingLen_ < kGostBlockSize) return;
        AbsorbBlock(pending_);
        pendingLen_ = 0;
    }
    for (; n >= kGostBlockSize; p += kGostBlockSize, n -= kGostBlockSize) AbsorbBlock(p);
    if (n > 0) {
        std::memcpy(pending_, p, n);
        pendingLen_ = n;
    }
}

GostDigest Gost3411::Digest() const {
    Gost3411 last = *this;
    if (last.pendingLen_ > 0) {
        std::memset(last.pending_ + last.pendingLen_, 0, kGostBlockSize - last.pendingLen_);
        last.AbsorbBlock(last.pending_);
    }
    // The length in bits as a 256-bit number: bytes * 8 needs at most 67 bits.
    const Block length = {bytes_ << 3, bytes_ >> 61, 0, 0};
    Compress(last.hash_, length);
    Compress(last.hash_, last.sum_);

    GostDigest out;
    for (int i = 0; i < 4; ++i) StoreLe64(last.hash_[i], out.data() + 8 * i);
    return out;
}

GostDigest Gost3411Hash(std::span<const std::uint8_t> data) {
    Gost3411 h;
    h.Update(data);
    return h.Digest();
}

}  // namespace tavrel::documents
