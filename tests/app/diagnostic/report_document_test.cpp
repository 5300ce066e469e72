#include "tavrel/report_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "report_fixture.h"
#include "tavrel/report_values.h"

namespace {

using namespace tavrel;
using fixture::At;

std::vector<std::string> ChildNames(pugi::xml_node parent) {
    std::vector<std::string> names;
    for (pugi::xml_node n : parent.children()) {
        if (n.type() == pugi::node_element) names.emplace_back(n.name());
    }
    return names;
}

const std::vector<std::string> kHeaderNames{
    "FNFctNum",    "ErrDate",    "OrgUserName", "OrgUserINN",   "OrgCTOName",
    "OrgCTOINN",   "KKMModel",   "KKMNum",      "OpCond",       "LivePhase",
    "FailureDesc", "ArcState",   "Person",      "ContactPhone", "ContactEMail",
    "TestAppName", "TestAppVer", "FTSerNum",    "FNPresent"};

// ---- Value formats ------------------------------------------------------------------------

TEST(ReportValues, FormatsAsTheDocumentNeedsThem) {
    EXPECT_EQ(FormatDec(-5), "-5");
    EXPECT_EQ(FormatDec(255), "255");
    EXPECT_EQ(FormatUdec(4294967295u), "4294967295");
    EXPECT_EQ(FormatReportDateTime(At(2024, 5, 9, 7, 3)), "202405090703");
    EXPECT_EQ(FormatReportDate(At(2024, 5, 9, 7, 3)), "20240509");
    EXPECT_EQ(FormatHexdump(std::vector<std::uint8_t>{0x01, 0x0A, 0xFF}), "01 0A FF ");
    EXPECT_EQ(FormatHexdump(std::vector<std::uint8_t>{0x7}), "07 ");
    EXPECT_EQ(FormatHexdump({}), "");
}

TEST(ReportValues, UnknownDatesBecomePlaceholders) {
    EXPECT_EQ(FormatReportDateTime(TDateTime{}), "############");
    EXPECT_EQ(FormatReportDate(TDateTime{}), "########");
    // Values no calendar holds are unknown dates too, never garbage digits.
    EXPECT_EQ(FormatReportDateTime(TDateTime{std::numeric_limits<double>::quiet_NaN()}),
              "############");
    EXPECT_EQ(FormatReportDate(TDateTime{1e12}), "########");
}

TEST(ReportValues, FloatIsShortestGeneralFormWithSixDigits) {
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{1234.5, "1234.5"}, Case{100.0, "100"}, Case{0.1, "0.1"},
                          Case{1234567.0, "1.23457e+06"}, Case{0.00001, "1e-05"},
                          Case{-2.5, "-2.5"}, Case{0.0, "0"}}) {
        EXPECT_EQ(FormatFloat(c.value), c.text) << c.value;
    }
}

TEST(ReportValues, CleaningMasksThenTrims) {
    struct Case {
        std::string raw, cleaned, masked, trimmed;
    };
    const Case cases[] = {
        {" \t12 34\n", "#12 34#", " #12 34#", "12 34"},
        {"  AB\x01  ", "AB#", "  AB#  ", "AB\x01"},
        {"ФН1", "##1", "##1", "ФН1"},                  // a sign a letter, as the drive counts them
        {std::string("12\0zz", 5), "12", "12", "12"},  // a fixed field ends at its NUL
        {"   ", "", "   ", ""},
        {"\r x \r", "# x #", "# x #", "\r x \r"},  // carriage returns are not trimmed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CleanText(c.raw), c.cleaned) << c.raw;
        EXPECT_EQ(MaskText(c.raw), c.masked) << c.raw;
        EXPECT_EQ(TrimText(c.raw), c.trimmed) << c.raw;
    }
}

TEST(ReportValues, XmlSafeTextKeepsUtf8AndLineBreaksOnly) {
    EXPECT_EQ(XmlSafeText("Касса №1\tстрока\r\nдалее"), "Касса №1\tстрока\r\nдалее");
    EXPECT_EQ(XmlSafeText("a\x01"
                          "b\x1B"),
              "a#b#");
    EXPECT_EQ(XmlSafeText("\xD0"), "#");            // cut sequence
    EXPECT_EQ(XmlSafeText("\x8F\xFF"), "##");       // stray bytes, code page 866 text
    EXPECT_EQ(XmlSafeText("\xC0\xAF"), "##");       // overlong '/'
    EXPECT_EQ(XmlSafeText("\xED\xA0\x80"), "###");  // surrogate
    EXPECT_EQ(XmlSafeText("\xEF\xBF\xBF"), "###");  // U+FFFF
    EXPECT_EQ(XmlSafeText(std::string("x\0y", 3)), "x");
}

// ---- The whole document -------------------------------------------------------------------

TEST(ReportDocument, HealthyReportMatchesReviewedGolden) {
    ReportDocument doc;
    fixture::FillHealthyReport(doc);
    const std::string golden = fixture::ReadFile(fixture::DataPath("healthy_report.xml"));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(doc.ToXml(), golden);
}

TEST(ReportDocument, GoldenLoadsBackToTheSameDocument) {
    const std::string golden = fixture::ReadFile(fixture::DataPath("healthy_report.xml"));
    ReportDocument doc;
    ASSERT_TRUE(doc.LoadXml(golden));
    EXPECT_EQ(doc.ToXml(), golden);
    EXPECT_EQ(doc.HeaderText(HeaderField::OrgCTOName), "ООО \"Сервис & Касса\"");
    // Blank padding is data: it survives the file.
    EXPECT_EQ(ChildText(doc.Root().child("RegHist").child("MainReg"), "KKMNum"),
              "0000000001012345    ");
    EXPECT_EQ(ChildText(doc.Root().child("LastDoc"), "FullDocData"), "03 00 78 ");
}

TEST(ReportDocument, DriveNotConnectedHasHeaderAndResultCodeOnly) {
    ReportDocument doc;
    doc.Begin(fixture::Header(false));
    doc.Finish({});
    std::vector<std::string> expected = kHeaderNames;
    expected.push_back("FNResultCode");
    EXPECT_EQ(ChildNames(doc.Root()), expected);
    EXPECT_EQ(doc.HeaderText(HeaderField::FNPresent), "0");
    EXPECT_EQ(doc.HeaderText(HeaderField::ArcState), "0");
    EXPECT_EQ(doc.HeaderText(HeaderField::LivePhase), "255");
    EXPECT_EQ(doc.HeaderText(HeaderField::OpCond), "1");
    EXPECT_EQ(doc.HeaderText(HeaderField::ErrDate), "202405191234");
    EXPECT_EQ(ChildText(doc.Root(), "FNResultCode"), "00000000");
    EXPECT_EQ(std::string(doc.Root().attribute("version").value()), "2.0");
    EXPECT_EQ(doc.ToXml().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
}

TEST(ReportDocument, ZeroStartDateIsThePlaceholder) {
    ReportDocument doc;
    auto h = fixture::Header();
    h.started = TDateTime{};
    doc.Begin(h);
    EXPECT_EQ(doc.HeaderText(HeaderField::ErrDate), "############");
}

TEST(ReportDocument, VersionTextsAreCut) {
    ReportDocument doc;
    auto h = fixture::Header();
    h.appVersion = "1234567890.12345678";
    doc.Begin(h);
    EXPECT_EQ(doc.HeaderText(HeaderField::TestAppVer), "1234567890.1234");
    doc.AddFirmware({"  0123456789ABCDEFGH", {}, 15});
    EXPECT_EQ(ChildText(doc.Root().child("FNVersion"), "StrValue"), "0123456789ABCDEF");
    EXPECT_EQ(ChildText(doc.Root().child("FNVersion"), "CRC"), "");
    EXPECT_EQ(ChildText(doc.Root().child("FNVersion"), "Type"), "15");
}

TEST(ReportDocument, SectionsKeepDocumentOrderWhateverTheCallOrder) {
    ReportDocument doc;
    doc.Begin(fixture::Header());
    doc.Finish({});
    doc.AddLastErrors(std::vector<std::uint8_t>{1});
    doc.AddSaveArea(2, {});
    doc.AddFirmware({"v", {}, 1});
    doc.AddOperatorMessage({});
    doc.AddRegistrationHistory({}, 0, 30);
    doc.AddCurrentState({});
    doc.AddFirmware({"v2", {}, 0});  // a second call replaces the first
    std::vector<std::string> expected = kHeaderNames;
    for (const char* n : {"FNVersion", "FNCurState", "RegHist", "LastOFDMessage", "SaveArea",
                          "LastErrs", "FNResultCode"}) {
        expected.push_back(n);
    }
    EXPECT_EQ(ChildNames(doc.Root()), expected);
    EXPECT_EQ(ChildText(doc.Root().child("FNVersion"), "StrValue"), "v2");
}

TEST(ReportDocument, BothLivePhaseElementsExist) {
    ReportDocument doc;
    doc.Begin(fixture::Header());
    CurrentState st;
    st.lifePhase = 7;
    doc.AddCurrentState(st);
    doc.SetLivePhase(7);
    EXPECT_EQ(doc.HeaderText(HeaderField::LivePhase), "7");
    EXPECT_EQ(ChildText(doc.Root().child("FNCurState"), "LivePhaze"), "7");
    EXPECT_EQ(ChildText(doc.Root().child("FNCurState"), "DateTime"), "############");
}

TEST(ReportDocument, LastDocumentElementsFollowTheType) {
    struct Case {
        uchar type;
        std::vector<std::string> names;
    };
    const std::vector<std::string> common{"DocType", "ConfirmSign", "DateTime", "DocNum", "FP"};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> n = common;
        n.insert(n.end(), extra.begin(), extra.end());
        return n;
    };
    const Case cases[] = {
        {1, with({"INN", "KKMNum", "NalogSign", "Mode"})},
        {11, with({"INN", "KKMNum", "NalogSign", "Mode", "Reason"})},
        {6, with({"INN", "KKMNum"})},
        {2, with({"SessNum"})},
        {5, with({"SessNum"})},
        {3, with({"Sum"})},
        {4, with({"Sum"})},
        {31, with({"Sum"})},
        {41, with({"Sum"})},
        {21, with({"UncnfDocCount", "UncnfDocDate"})},
        {7, {"DocType"}},
        {0, {"DocType"}},
        {200, {"DocType"}},
    };
    for (const Case& c : cases) {
        ReportDocument doc;
        doc.Begin(fixture::Header());
        LastDocument d;
        d.type = c.type;
        doc.AddLastDocument(d);
        EXPECT_EQ(ChildNames(doc.Root().child("LastDoc")), c.names) << int(c.type);
    }
}

TEST(ReportDocument, LastDocumentValueForms) {
    ReportDocument doc;
    doc.Begin(fixture::Header());
    LastDocument d;
    d.type = 11;
    d.reason = 0x1A;
    d.inn = "7707083893  ";
    doc.AddLastDocument(d);
    auto s = doc.Root().child("LastDoc");
    EXPECT_EQ(ChildText(s, "Reason"), "1a");
    EXPECT_EQ(ChildText(s, "INN"), "7707083893  ");  // as stored
    EXPECT_EQ(ChildText(s, "DateTime"), "############");

    d = {};
    d.type = 21;
    d.uncnfDocCount = 0x12345;
    doc.AddLastDocument(d);
    s = doc.Root().child("LastDoc");
    EXPECT_EQ(ChildText(s, "UncnfDocCount"), "9029");  // the low 16 bits
    EXPECT_EQ(ChildText(s, "UncnfDocDate"), "########");
}

TEST(ReportDocument, FullDocDataGoesToLastDocElseCurrentState) {
    const std::vector<std::uint8_t> data{0xAA};
    ReportDocument doc;
    doc.Begin(fixture::Header());
    EXPECT_FALSE(doc.AddFullDocData(data));
    doc.AddCurrentState({});
    ASSERT_TRUE(doc.AddFullDocData(data));
    EXPECT_EQ(ChildText(doc.Root().child("FNCurState"), "FullDocData"), "AA ");
    doc.AddLastDocument({});
    ASSERT_TRUE(doc.AddFullDocData(data));
    EXPECT_EQ(ChildText(doc.Root().child("LastDoc"), "FullDocData"), "AA ");
}

TEST(ReportDocument, TlvDocGoesToTheSectionWrittenLast) {
    const std::vector<std::uint8_t> tlv{0x01, 0x00};
    ReportDocument doc;
    doc.Begin(fixture::Header());
    EXPECT_FALSE(doc.AddTlvDocument(tlv));
    doc.AddCurrentState({});
    doc.AddCryptoData({});
    ASSERT_TRUE(doc.AddTlvDocument(tlv));  // no operator message: the crypto data section
    EXPECT_EQ(ChildText(doc.Root().child("VERESKData"), "TLVDoc"), "01 00 ");
    doc.AddOperatorMessage({});
    ASSERT_TRUE(doc.AddTlvDocument(tlv));
    EXPECT_EQ(ChildText(doc.Root().child("LastOFDMessage"), "TLVDoc"), "01 00 ");
}

TEST(ReportDocument, RegistrationRecordsAndDocCounts) {
    ReportDocument doc;
    doc.Begin(fixture::Header());
    EXPECT_FALSE(doc.AddRegistration(1, {}));  // no RegHist yet
    doc.AddRegistrationHistory(At(2025, 1, 2), 4, 26);
    RegistrationRecord r;
    r.kkmNum = "\x01 12  ";
    r.reason = 0x5;
    EXPECT_FALSE(doc.AddRegistration(0, r));
    ASSERT_TRUE(doc.AddRegistration(1, r));
    ASSERT_TRUE(doc.AddRegistration(2, r));
    ASSERT_TRUE(doc.AddRegistration(4, r));  // registration 3 was unreadable
    auto hist = doc.Root().child("RegHist");
    EXPECT_EQ(ChildNames(hist), (std::vector<std::string>{"DateTime", "RegCount", "RegCountRest",
                                                          "MainReg", "ReReg_01", "ReReg_03"}));
    EXPECT_EQ(ChildText(hist, "DateTime"), "20250102");
    EXPECT_FALSE(ChildText(hist.child("MainReg"), "Reason"));
    EXPECT_EQ(ChildText(hist.child("ReReg_01"), "Reason"), "05");
    EXPECT_EQ(ChildText(hist.child("MainReg"), "KKMNum"), "# 12  ");  // masked, not trimmed
    EXPECT_TRUE(doc.SetRegistrationDocCount(2, 49));
    EXPECT_FALSE(doc.SetRegistrationDocCount(3, 1));
    EXPECT_EQ(ChildText(hist.child("ReReg_01"), "DocCount"), "49");
}

TEST(ReportDocument, CryptoDataHoldsOnlyWhatWasRead) {
    ReportDocument doc;
    doc.Begin(fixture::Header());
    CryptoData c;
    c.docNum = 5;
    c.shift = CryptoData::Shift{3, 0};
    doc.AddCryptoData(c);
    EXPECT_EQ(ChildNames(doc.Root().child("VERESKData")),
              (std::vector<std::string>{"DocNum", "SessNum", "SessState"}));
}

TEST(ReportDocument, MemoryAreaPages) {
    ReportDocument doc;
    doc.Begin(fixture::Header());
    doc.AddLogArea(0, 70000, std::vector<std::uint8_t>{0xFF});
    auto log = doc.Root().child("LogArea");
    EXPECT_STREQ(log.attribute("Type").value(), "0");
    EXPECT_EQ(ChildText(log.child("Page_70000"), "Value"), "FF ");
}

TEST(ReportDocument, HeaderTextsAreEditableAndMadeSafe) {
    ReportDocument doc;
    EXPECT_FALSE(doc.SetHeaderText(HeaderField::KKMModel, "x"));  // no document yet
    doc.Begin(fixture::Header());
    ASSERT_TRUE(doc.SetHeaderText(HeaderField::FailureDesc, "не\x01 включается\r\nстрока 2"));
    ASSERT_TRUE(doc.SetHeaderText(HeaderField::KKMModel, "<Атол> & \"Ко\""));
    ReportDocument back;
    ASSERT_TRUE(back.LoadXml(doc.ToXml()));
    EXPECT_EQ(back.HeaderText(HeaderField::FailureDesc), "не# включается\nстрока 2");
    EXPECT_EQ(back.HeaderText(HeaderField::KKMModel), "<Атол> & \"Ко\"");
    ASSERT_TRUE(doc.SetHeaderText(HeaderField::KKMModel, ""));
    EXPECT_EQ(doc.HeaderText(HeaderField::KKMModel), "");
}

TEST(ReportDocument, LoadingRejectsBrokenXmlAndKeepsForeignRoots) {
    ReportDocument doc;
    std::string error;
    EXPECT_FALSE(doc.LoadXml("<FNTestingReport><FNFctNum>1</FNTestingReport>", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(doc.Root());
    EXPECT_FALSE(doc.LoadXml("\x01\x02garbage"));
    ASSERT_TRUE(doc.LoadXml("<?xml version=\"1.0\"?><FNApplicationForm/>"));
    EXPECT_FALSE(doc.Root());
    EXPECT_FALSE(doc.HeaderText(HeaderField::FNFctNum));
}

}  // namespace
