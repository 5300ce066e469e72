// Application forms from outside issuers written in Windows-1251 and declared so. The forms are
// made by make_cp1251_form.py, which certifies them with Python's cp1251 codec and librhash's
// GOST R 34.11-94, apart from the program's own code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tavrel/documents/certificate.h"
#include "tavrel/documents/forms.h"
#include "tavrel/documents/viewer.h"
#include "temp_dir.h"

namespace tavrel::documents {
namespace {

int RunQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

class Cp1251Form : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(TAVREL_PYTHON3).empty()) GTEST_SKIP() << "no system python3";
        if (RunQuietly(std::string("'") + TAVREL_PYTHON3 +
                       "' -c 'import ctypes.util, sys; sys.exit(not "
                       "ctypes.util.find_library(\"rhash\"))'") != 0) {
            GTEST_SKIP() << "librhash missing";
        }
    }

    // A form as the issuer writes it; `extra` is passed on to the maker.
    std::string Make(const std::string& name, const std::string& extra = "") {
        const std::string file = (dir_.path() / name).string();
        const int status = RunQuietly(
            std::string("'") + TAVREL_PYTHON3 + "' '" + TAVREL_FORM_MAKER + "' '" + file + "' " +
            FormatCertificateConstant(kDefaultCertificateConstant) + " " + extra);
        EXPECT_EQ(status, 0);
        return file;
    }

    static std::map<std::string, std::string> Values(const pugi::xml_document& form) {
        std::vector<FormValue> values;
        std::string error;
        EXPECT_TRUE(ApplicationFormValues(form, values, error)) << error;
        std::map<std::string, std::string> out;
        for (auto& v : values) out[v.object] = v.text;
        return out;
    }

    static void ExpectIssuersValues(const pugi::xml_document& form) {
        auto values = Values(form);
        EXPECT_EQ(values["UserNameVal"], "ООО «Ромашка и сыновья»");
        EXPECT_EQ(values["KKTModelVal"], "АТОЛ 30Ф");
        EXPECT_EQ(values["DescFailVal"], "Не печатает чек; ошибка ФН 235 — «Ошибка ФН»");
        EXPECT_EQ(values["PersonVal"], "Щукин Ёж Юрьевич");
        EXPECT_EQ(values["AppNumVal"], "42");
    }

    TempDir dir_;
};

TEST_F(Cp1251Form, XmlCertificateOfTheDeclaredTextsIsAccepted) {
    const std::string file = Make("issuer.faf");
    const CheckedFile checked = CheckDocumentFile(file, kDefaultCertificateConstant);
    EXPECT_TRUE(checked.valid) << checked.reason;

    VectorLineSink memo;
    ViewOutcome out;
    OpenViewedFile(file, "", kDefaultCertificateConstant, memo, out);
    ASSERT_EQ(out.status, ViewStatus::FormReady) << out.message;
    ExpectIssuersValues(out.form);

    // The check still sees the texts: one changed character is refused.
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bytes.replace(bytes.find("<AppNum>42"), 10, "<AppNum>43");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    OpenViewedFile(file, "", kDefaultCertificateConstant, memo, out);
    EXPECT_EQ(out.status, ViewStatus::Error);
}

TEST_F(Cp1251Form, TrailerCertifiedFormShowsItsValues) {
    const std::string file = Make("trailer.faf", "--no-certificate");
    ASSERT_TRUE(WriteFileCertificate(file, kDefaultCertificateConstant));
    VectorLineSink memo;
    ViewOutcome out;
    OpenViewedFile(file, "", kDefaultCertificateConstant, memo, out);
    ASSERT_EQ(out.status, ViewStatus::FormReady) << out.message;
    ExpectIssuersValues(out.form);
}

TEST_F(Cp1251Form, UnknownDeclaredEncodingIsRefusedByName) {
    const std::string file = (dir_.path() / "koi8.faf").string();
    std::ofstream(file, std::ios::binary)
        << "<?xml version='1.0' encoding='KOI8-R'?><FNApplicationForm><AppNum>1</AppNum>"
           "</FNApplicationForm>";
    ASSERT_TRUE(WriteFileCertificate(file, kDefaultCertificateConstant));
    const CheckedFile checked = CheckDocumentFile(file, kDefaultCertificateConstant);
    EXPECT_FALSE(checked.valid);
    EXPECT_EQ(checked.reason, "the document's encoding \"KOI8-R\" is not supported");
}

}  // namespace
}  // namespace tavrel::documents
