// GOST R 34.11-94 against the published examples (test parameter set).
#include <gtest/gtest.h>

#include <string>

#include "quillet/dump.h"
#include "tavrel/documents/gost3411.h"

namespace tavrel::documents {
namespace {

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string Hex(const GostDigest& d) {
    std::string s = BufferToStr(d.data(), static_cast<std::int32_t>(d.size()));
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct Vector {
    std::string message;
    const char* digest;  // byte string, first byte first
};

// RFC 5831 section 7 and the standard's appendix give the first two as 256-bit numbers, most
// significant byte first (FAFF37A6…D366C4B1 and 0852F562…57BA1A47); the rest are the widely
// published examples of the test parameter set.
const Vector kVectors[] = {
    {"This is message, length=32 bytes",
     "b1c466d37519b82e8319819ff32595e047a28cb6f83eff1c6916a815a637fffa"},
    {"Suppose the original message has length = 50 bytes",
     "471aba57a60a770d3a76130635c1fbea4ef14de51f78b4ae57dd893b62f55208"},
    {"", "ce85b99cc46752fffee35cab9a7b0278abb4c2d2055cff685af4912c49490f8d"},
    {"a", "d42c539e367c66e9c88a801f6649349c21871b4344c6a573f849fdce62f314dd"},
    {"abc", "f3134348c44fb1b2a277729e2285ebb5cb5e0f29c975bc753b70497c06a4d51d"},
    {"message digest", "ad4434ecb18f2c99b60cbe59ec3d2469582b65273f48de72db2fde16a4889a4d"},
    {"The quick brown fox jumps over the lazy dog",
     "77b7fa410c9ac58a25f49bca7d0468c9296529315eaca76bd1a10f376d1f4294"},
    {std::string(128, 'U'), "53a3a3ed25180cef0c1d85a074273e551c25660a87062a52d926a9e8fe5733a4"},
    {std::string(1000000, 'a'), "5c00ccc2734cdd3332d3d4749576e3c1a7dbaf0e7ea74e9fa602413c90a129fa"},
};

TEST(Gost3411, PublishedExamples) {
    for (const auto& v : kVectors) {
        EXPECT_EQ(Hex(Gost3411Hash(Bytes(v.message))), v.digest)
            << "message of " << v.message.size() << " bytes: " << v.message.substr(0, 60);
    }
}

TEST(Gost3411, PiecesGiveTheSameDigestAsOneUpdate) {
    // 50 bytes cross a block boundary; every split point and a byte-by-byte feed.
    const std::string m = kVectors[1].message;
    for (std::size_t cut = 0; cut <= m.size(); ++cut) {
        Gost3411 h;
        h.Update(Bytes(m).first(cut));
        h.Update(Bytes(m).subspan(cut));
        EXPECT_EQ(Hex(h.Digest()), kVectors[1].digest) << "cut at " << cut;
    }
    Gost3411 h;
    for (const std::uint8_t b : Bytes(m)) h.Update({&b, 1});
    EXPECT_EQ(Hex(h.Digest()), kVectors[1].digest);
}

TEST(Gost3411, DigestLeavesTheHasherUsable) {
    Gost3411 h;
    h.Update(Bytes(std::string("This is message, ")));
    (void)h.Digest();
    h.Update(Bytes(std::string("length=32 bytes")));
    EXPECT_EQ(Hex(h.Digest()), kVectors[0].digest);
}

TEST(Gost3411, MixedBlockStaysOutOfLengthAndSum) {
    // f(H, 0) is not the identity, so a mixed zero block still changes the digest; counting it
    // as message would give the digest of 32 zero bytes instead.
    const std::uint8_t zero[kGostBlockSize] = {};
    Gost3411 keyed;
    keyed.Mix(GostBlock(zero));
    const GostDigest mixed = keyed.Digest();
    EXPECT_NE(mixed, Gost3411Hash({}));
    EXPECT_NE(mixed, Gost3411Hash(zero));
}

}  // namespace
}  // namespace tavrel::documents
