// XML certificate of application forms and reports.
#include <gtest/gtest.h>

#include <string>

#include "quillet/dump.h"
#include "tavrel/documents/certificate.h"
#include "tavrel/documents/gost3411.h"

namespace tavrel::documents {
namespace {

// The hash a producer writes: the constant followed by the texts (Windows-1251), cut to the
// length of the texts.
std::string ExpectedHex(const std::string& cp1251Texts) {
    std::string all(kDefaultCertificateConstant.begin(), kDefaultCertificateConstant.end());
    all += cp1251Texts;
    all.resize(cp1251Texts.size());
    const GostDigest d =
        Gost3411Hash({reinterpret_cast<const std::uint8_t*>(all.data()), all.size()});
    return BufferToStr(d.data(), 32);
}

int Check(const std::string& xml, const CertificateConstant& c = kDefaultCertificateConstant) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str())) << xml;
    return CheckXmlCertificate(doc, c);
}

std::string Form(const std::string& certificate, const char* root = "FNApplicationForm") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + root + ">\n" +
           "  <AppNum>17</AppNum>\n"
           "  <Empty/>\n"
           "  <Org>\n"
           "    <Name>ООО Ключ</Name>\n"
           "    <INN>7701234567</INN>\n"
           "    <Certificate>00</Certificate>\n"
           "  </Org>\n"
           "  <!-- comments and attributes do not count -->\n"
           "  <Mixed>loose text<b>bold</b></Mixed>\n"
           "  <Certificate>" +
           certificate +
           "</Certificate>\n"
           "  <FailureDesc kind=\"x\">Нет связи</FailureDesc>\n"
           "  <KKMNum>0000000000012345</KKMNum>\n"
           "</" +
           root + ">\n";
}

// The texts of Form() in Windows-1251, in document order.
const std::string kFormTexts =
    "17"
    "\xCE\xCE\xCE \xCA\xEB\xFE\xF7"
    "7701234567"
    "bold"
    "\xCD\xE5\xF2 \xF1\xE2\xFF\xE7\xE8"
    "0000000000012345";

TEST(XmlCertificate, ValidForBothRoots) {
    const std::string hex = ExpectedHex(kFormTexts);
    EXPECT_EQ(Check(Form(hex)), 1);
    EXPECT_EQ(Check(Form(hex, "FNTestingReport")), 1);
    CertificateConstant other = kDefaultCertificateConstant;
    other[0] ^= 1;
    EXPECT_EQ(Check(Form(hex), other), 0);
}

TEST(XmlCertificate, HexMayBeSpreadAndLowerCase) {
    std::string hex = ExpectedHex(kFormTexts);
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    hex.insert(32, "\n\t ");
    EXPECT_EQ(Check(Form(" " + hex + "\n")), 1);
}

TEST(XmlCertificate, WrongOrIncompleteHashFails) {
    const std::string hex = ExpectedHex(kFormTexts);
    EXPECT_EQ(Check(Form(hex.substr(0, 63))), 0);  // 31 bytes
    std::string changed = hex;
    changed[10] = changed[10] == '0' ? '1' : '0';
    EXPECT_EQ(Check(Form(changed)), 0);
    EXPECT_EQ(Check(Form("")), 0);
}

TEST(XmlCertificate, ChangedTextFails) {
    const std::string hex = ExpectedHex(kFormTexts);
    std::string xml = Form(hex);
    xml.replace(xml.find("<AppNum>17"), 10, "<AppNum>18");
    EXPECT_EQ(Check(xml), 0);
}

TEST(XmlCertificate, ShortTextsHashAPrefixOfTheConstant) {
    const auto form = [](const std::string& hex) {
        return "<FNApplicationForm><AppNum>12</AppNum><Certificate>" + hex +
               "</Certificate></FNApplicationForm>";
    };
    EXPECT_EQ(Check(form(ExpectedHex("12"))), 1);
    const GostDigest whole = Gost3411Hash(kDefaultCertificateConstant);
    EXPECT_EQ(Check(form(BufferToStr(whole.data(), 32))), 0);
}

TEST(XmlCertificate, MissingPartsFail) {
    const std::string hex = ExpectedHex("12");
    EXPECT_EQ(Check("<FNApplicationForm><AppNum>12</AppNum></FNApplicationForm>"), 0);
    EXPECT_EQ(Check("<Other><AppNum>12</AppNum><Certificate>" + hex + "</Certificate></Other>"), 0);
    pugi::xml_document empty;
    EXPECT_EQ(CheckXmlCertificate(empty, kDefaultCertificateConstant), 0);
}

TEST(XmlCertificate, DeepNestingIsWalkedWithoutRecursion) {
    constexpr int kDepth = 200'000;
    std::string xml = "<FNApplicationForm><Certificate>" + ExpectedHex("x") + "</Certificate>";
    for (int i = 0; i < kDepth; ++i) xml += "<a>";
    xml += "x";
    for (int i = 0; i < kDepth; ++i) xml += "</a>";
    xml += "</FNApplicationForm>";
    EXPECT_EQ(Check(xml), 1);
}

}  // namespace
}  // namespace tavrel::documents
