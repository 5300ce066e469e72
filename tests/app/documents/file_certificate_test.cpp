// Certificate trailer of report files, and the text form of the certificate constant.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quillet/dump.h"
#include "tavrel/documents/certificate.h"
#include "tavrel/documents/gost3411.h"
#include "temp_dir.h"

namespace tavrel::documents {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keyed hash of the 5 bytes "<FN/>" under the default constant.
const std::string kPinnedTrailerHash =
    "7BD36D8FDB5CD18A3BC171F3AF57950F6FFF06EACD4731A080361B94199AC7B0";

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes Report(std::size_t size) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FNTestingReport>";
    Bytes b(xml.begin(), xml.end());
    for (std::size_t i = 0; b.size() < size; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
    b.resize(size);
    return b;
}

class FileCertificate : public ::testing::Test {
protected:
    std::string Certified(const Bytes& content, const char* name = "report.tst") {
        const auto path = dir_.path() / name;
        WriteFile(path, content);
        EXPECT_TRUE(WriteFileCertificate(path.string(), kDefaultCertificateConstant));
        return path.string();
    }
    TempDir dir_;
};

TEST_F(FileCertificate, TrailerIsKeyedHashThenEightFF) {
    const Bytes content = Report(1000);
    const std::string file = Certified(content);
    const Bytes saved = ReadFile(file);
    ASSERT_EQ(saved.size(), content.size() + kCertificateTrailerSize);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), saved.begin()));

    Gost3411 h;
    h.Mix(GostBlock(kDefaultCertificateConstant));
    h.Update(content);
    const GostDigest expected = h.Digest();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), saved.begin() + content.size()));
    EXPECT_EQ(Bytes(saved.end() - 8, saved.end()), Bytes(8, 0xFF));
    EXPECT_EQ(CheckFileCertificate(file, kDefaultCertificateConstant), kFileCertificateValid);
}

TEST_F(FileCertificate, FormatIsStable) {
    // Saved reports must stay valid across releases: the trailer of a fixed file under the
    // default constant is pinned here.
    const std::string file = Certified(Bytes{'<', 'F', 'N', '/', '>'});
    const Bytes saved = ReadFile(file);
    const Bytes hash(saved.begin() + 5, saved.begin() + 37);
    EXPECT_EQ(BufferToStr(hash.data(), 32), kPinnedTrailerHash);
}

TEST_F(FileCertificate, AnyChangedByteIsAMismatch) {
    const Bytes content = Report(200'001);  // several read chunks, a partial last block
    const std::string file = Certified(content);
    const Bytes good = ReadFile(file);
    for (const std::size_t pos : {std::size_t{0}, std::size_t{31}, std::size_t{65'536},
                                  content.size() - 1, content.size(), content.size() + 31}) {
        Bytes bad = good;
        bad[pos] ^= 0x01;
        WriteFile(file, bad);
        EXPECT_EQ(CheckFileCertificate(file, kDefaultCertificateConstant), kFileCertificateMismatch)
            << "byte " << pos;
    }
}

TEST_F(FileCertificate, OtherConstantIsAMismatch) {
    const std::string file = Certified(Report(300));
    CertificateConstant other = kDefaultCertificateConstant;
    other[31] ^= 0x80;
    EXPECT_EQ(CheckFileCertificate(file, other), kFileCertificateMismatch);
}

TEST_F(FileCertificate, MissingTrailerShortFileAndNoFile) {
    const Bytes content = Report(500);
    const std::string file = Certified(content);
    WriteFile(file, content);  // trailer removed
    EXPECT_EQ(CheckFileCertificate(file, kDefaultCertificateConstant), kFileCertificateNoTrailer);

    Bytes marks = content;
    marks.back() = 0xFE;  // seven 0xFF are not enough
    marks.insert(marks.end() - 1, 7, 0xFF);
    WriteFile(file, marks);
    EXPECT_EQ(CheckFileCertificate(file, kDefaultCertificateConstant), kFileCertificateNoTrailer);

    WriteFile(file, Bytes(39, 0xFF));
    EXPECT_EQ(CheckFileCertificate(file, kDefaultCertificateConstant), kFileCertificateShort);
    WriteFile(file, {});
    EXPECT_EQ(CheckFileCertificate(file, kDefaultCertificateConstant), kFileCertificateShort);

    EXPECT_EQ(
        CheckFileCertificate((dir_.path() / "absent.tst").string(), kDefaultCertificateConstant),
        kFileCertificateCannotOpen);
    EXPECT_EQ(CheckFileCertificate(dir_.path().string(), kDefaultCertificateConstant),
              kFileCertificateCannotOpen);
    EXPECT_EQ(CheckFileCertificate("/dev/zero", kDefaultCertificateConstant),
              kFileCertificateCannotOpen);
}

TEST_F(FileCertificate, CheckHandsBackTheDocumentItChecked) {
    const Bytes content = Report(70'000);
    const std::string file = Certified(content);
    const std::string expected(content.begin(), content.end());
    std::string document = "stale";
    EXPECT_EQ(CheckFileCertificate(file, kDefaultCertificateConstant, &document),
              kFileCertificateValid);
    EXPECT_EQ(document, expected);

    WriteFile(file, content);  // no trailer: the whole file is the document
    EXPECT_EQ(CheckFileCertificate(file, kDefaultCertificateConstant, &document),
              kFileCertificateNoTrailer);
    EXPECT_EQ(document, expected);

    EXPECT_EQ(CheckFileCertificate(file + ".absent", kDefaultCertificateConstant, &document),
              kFileCertificateCannotOpen);
    EXPECT_TRUE(document.empty());
}

TEST_F(FileCertificate, EmptyDocumentGivesExactlyTheTrailer) {
    const std::string file = Certified({});
    EXPECT_EQ(ReadFile(file).size(), kCertificateTrailerSize);
    EXPECT_EQ(CheckFileCertificate(file, kDefaultCertificateConstant), kFileCertificateValid);
}

TEST_F(FileCertificate, CyrillicFileName) {
    const std::string file = Certified(Report(100), "Отчёт 0000000000000001.tst");
    EXPECT_EQ(CheckFileCertificate(file, kDefaultCertificateConstant), kFileCertificateValid);
}

TEST_F(FileCertificate, WriteFailsWithoutCreatingAFile) {
    const auto absent = dir_.path() / "absent.tst";
    EXPECT_FALSE(WriteFileCertificate(absent.string(), kDefaultCertificateConstant));
    EXPECT_FALSE(std::filesystem::exists(absent));
    EXPECT_FALSE(WriteFileCertificate(dir_.path().string(), kDefaultCertificateConstant));
}

TEST(CertificateConstant, TextForm) {
    EXPECT_EQ(FormatCertificateConstant(kDefaultCertificateConstant),
              "BDA766A193615584BB0799A9455CA6F391391DCCC6274653B34886C44DC793D0");
    CertificateConstant c{};
    ASSERT_TRUE(ParseCertificateConstant(
        " bda766a193615584bb0799a9455ca6f3\t91391dccc6274653b34886c44dc793d0 ", c));
    EXPECT_EQ(c, kDefaultCertificateConstant);

    const CertificateConstant before = c;
    for (const char* bad : {"", "BDA766A193615584BB0799A9455CA6F391391DCCC6274653B34886C44DC793D",
                            "BDA766A193615584BB0799A9455CA6F391391DCCC6274653B34886C44DC793D000",
                            "BDA766A193615584BB0799A9455CA6F391391DCCC6274653B34886C44DC793DX",
                            "BDA766A193615584BB0799A9455CA6F3\n91391DCCC6274653B34886C44DC793D0"}) {
        EXPECT_FALSE(ParseCertificateConstant(bad, c)) << bad;
        EXPECT_EQ(c, before);
    }
}

}  // namespace
}  // namespace tavrel::documents
