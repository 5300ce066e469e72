// Certificates of test reports (*.tst) and application forms (*.faf).
//
// Both forms hash a 32-byte certificate constant together with the document (GOST R 34.11-94,
// see gost3411.h); a matching hash shows that the file came from a program that knows the
// constant. The constant is a setting: every installation starts with kDefaultCertificateConstant,
// and an organisation that issues its own forms may choose another one (stored as 64 hexadecimal
// digits, see ParseCertificateConstant). Every function takes the constant as a parameter.
//
// File certificate: a 40-byte trailer after the document's bytes: the 32-byte hash, then 8 bytes
// 0xFF. The hash keys GOST R 34.11-94 with the constant (compressed into the zero initial value as
// one block, outside the length counter and the control sum) and then covers every byte before
// the trailer.
//
// XML certificate: an element `Certificate` under the root (`FNTestingReport` or
// `FNApplicationForm`) holding the hash in hexadecimal. The hash covers the constant followed by
// the texts of the document's text-only elements in Windows-1251, cut to the length of the texts
// alone (so a document whose texts are shorter than 32 bytes hashes a prefix of the constant).
// This program checks such certificates; producers of application forms write them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace tavrel::documents {

using CertificateConstant = std::array<std::uint8_t, 32>;

// The constant every installation uses unless its settings name another; in text form
// BDA766A193615584BB0799A9455CA6F391391DCCC6274653B34886C44DC793D0.
inline constexpr CertificateConstant kDefaultCertificateConstant = {
    0xBD, 0xA7, 0x66, 0xA1, 0x93, 0x61, 0x55, 0x84, 0xBB, 0x07, 0x99, 0xA9, 0x45, 0x5C, 0xA6, 0xF3,
    0x91, 0x39, 0x1D, 0xCC, 0xC6, 0x27, 0x46, 0x53, 0xB3, 0x48, 0x86, 0xC4, 0x4D, 0xC7, 0x93, 0xD0};

// The settings' text form: 64 upper-case hexadecimal digits.
std::string FormatCertificateConstant(const CertificateConstant& constant);

// Reads the text form: exactly 64 hexadecimal digits (either case), blanks and tabs anywhere are
// ignored. Returns false and leaves `out` unchanged for anything else, so a damaged setting can
// fall back to the default instead of silently certifying with a wrong key.
bool ParseCertificateConstant(std::string_view text, CertificateConstant& out);

// ---- File certificate ----------------------------------------------------------------------

inline constexpr std::size_t kCertificateTrailerSize = 40;

// Results of CheckFileCertificate.
inline constexpr int kFileCertificateValid = 0;
inline constexpr int kFileCertificateMismatch = 1;    // the trailer's hash does not match
inline constexpr int kFileCertificateCannotOpen = 2;  // the file cannot be opened
inline constexpr int kFileCertificateShort = 3;       // shorter than the trailer, or unreadable
inline constexpr int kFileCertificateNoTrailer = -1;  // the last 8 bytes are not all 0xFF

// Hashes the whole file (UTF-8 path) and appends the trailer. False when the file cannot be
// read or the trailer cannot be written; a partly written trailer is cut off again.
bool WriteFileCertificate(const std::string& fileName, const CertificateConstant& constant);

// Checks the trailer of the file; one of the results above. Reads the file once, in bounded
// pieces. When `document` is given it receives, from the same read, the document itself: the
// bytes before the trailer (results 0 and 1) or the whole file (−1 and 3: no trailer to strip);
// empty when the file could not be opened or read. A viewer that loads this text instead of
// reading the file again shows exactly what was checked.
int CheckFileCertificate(const std::string& fileName, const CertificateConstant& constant,
                         std::string* document = nullptr);

// ---- XML certificate -----------------------------------------------------------------------

// The document is expected as pugixml parses it by default (text made only of white space between
// elements is dropped). 1 when the document's `Certificate` element holds exactly 32 bytes in
// hexadecimal and they equal the hash described above; 0 when the root, the element or a valid hash
// is missing.
int CheckXmlCertificate(const pugi::xml_document& document, const CertificateConstant& constant);

}  // namespace tavrel::documents
