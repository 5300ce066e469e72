// The 40-byte certificate trailer of report files: write and check.
#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include "tavrel/documents/certificate.h"
#include "tavrel/documents/gost3411.h"
#include "utf8_path.h"

namespace tavrel::documents {
namespace {

constexpr std::size_t kHashSize = 32;
constexpr std::size_t kMarkSize = kCertificateTrailerSize - kHashSize;  // the 0xFF bytes
constexpr std::size_t kChunk = 64 * 1024;

Gost3411 KeyedHasher(const CertificateConstant& constant) {
    Gost3411 hasher;
    hasher.Mix(GostBlock(constant));
    return hasher;
}

// Hashes the whole stream; false on a read error. `size` receives the bytes hashed.
bool HashStream(std::istream& in, Gost3411& hasher, std::uintmax_t& size) {
    std::vector<char> buf(kChunk);
    size = 0;
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        hasher.Update({reinterpret_cast<const std::uint8_t*>(buf.data()), got});
        size += got;
    }
    return !in.bad();
}

}  // namespace

bool WriteFileCertificate(const std::string& fileName, const CertificateConstant& constant) {
    const auto path = PathFromUtf8(fileName);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;

    Gost3411 hasher = KeyedHasher(constant);
    std::uintmax_t size = 0;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in || !HashStream(in, hasher, size)) return false;
    }
    const GostDigest hash = hasher.Digest();

    std::uint8_t trailer[kCertificateTrailerSize];
    std::copy(hash.begin(), hash.end(), trailer);
    std::fill(trailer + kHashSize, trailer + kCertificateTrailerSize, 0xFF);

    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(trailer), sizeof trailer);
    out.flush();
    out.close();
    if (out.fail()) {
        // Leave the report as it was rather than with half a trailer.
        std::filesystem::resize_file(path, size, ec);
        return false;
    }
    return true;
}

int CheckFileCertificate(const std::string& fileName, const CertificateConstant& constant,
                         std::string* document) {
    if (document) document->clear();
    const auto path = PathFromUtf8(fileName);
    // Folders, devices and pipes are not reports (and /dev/zero would never end).
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return kFileCertificateCannotOpen;
    std::ifstream in(path, std::ios::binary);
    if (!in) return kFileCertificateCannotOpen;

    // One pass: everything but the last 40 bytes read so far goes into the hash.
    Gost3411 hasher = KeyedHasher(constant);
    std::vector<std::uint8_t> buf(kChunk + kCertificateTrailerSize);
    std::size_t held = 0;
    while (in) {
        in.read(reinterpret_cast<char*>(buf.data() + held),
                static_cast<std::streamsize>(buf.size() - held));
        held += static_cast<std::size_t>(in.gcount());
        if (held > kCertificateTrailerSize) {
            const std::size_t ready = held - kCertificateTrailerSize;
            hasher.Update({buf.data(), ready});
            if (document) document->append(buf.begin(), buf.begin() + ready);
            std::copy(buf.begin() + ready, buf.begin() + held, buf.begin());
            held = kCertificateTrailerSize;
        }
    }
    if (in.bad()) {
        if (document) document->clear();
        return kFileCertificateShort;
    }
    const auto mark = buf.begin() + kHashSize;
    if (held < kCertificateTrailerSize ||
        !std::all_of(mark, mark + kMarkSize, [](std::uint8_t b) { return b == 0xFF; })) {
        // No trailer: the whole file is the document.
        if (document) document->append(buf.begin(), buf.begin() + held);
        return held < kCertificateTrailerSize ? kFileCertificateShort : kFileCertificateNoTrailer;
    }
    const GostDigest hash = hasher.Digest();
    return std::equal(hash.begin(), hash.end(), buf.begin()) ? kFileCertificateValid
                                                             : kFileCertificateMismatch;
}

}  // namespace tavrel::documents
