// The diagnostic test end to end against the virtual drive: one drive per path, asserting the
// report's elements and the result code.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

#include "diagnostic_fixture.h"
#include "linkor/errors.h"
#include "tavrel/report_values.h"

namespace {

using namespace diagnostic_fixture;
using fnemu::FaultKind;
namespace result = tavrel::result;

constexpr ulong32 kHealthyCode = 0;

// The root's children that are not header elements.
std::vector<std::string> Sections(const tavrel::ReportDocument& doc) {
    std::set<std::string> header;
    for (int f = 0; f <= int(tavrel::HeaderField::FNPresent); ++f)
        header.insert(tavrel::HeaderElementName(tavrel::HeaderField(f)));
    std::vector<std::string> out;
    for (pugi::xml_node n : doc.Root().children())
        if (!header.count(n.name())) out.emplace_back(n.name());
    return out;
}

// Every frame the drive got, once, except the documents that the probe of the last documents
// reads again after the last document was read, and the TLV reads (0x46) that continue one
// document until it is whole.
void ExpectNoUnaskedRepeats(const Run& run) {
    std::map<std::pair<std::uint8_t, std::vector<std::uint8_t>>, int> seen;
    for (const auto& c : run.log) ++seen[{c.code, c.data}];
    for (const auto& [frame, n] : seen) {
        if (frame.first == 0x46) continue;
        const int allowed = frame.first == 0x40 ? 2 : 1;
        EXPECT_LE(n, allowed) << "command " << std::hex << int(frame.first) << " sent " << n
                              << " times";
    }
}

TEST(DiagnosticTest, HealthyDriveFillsEverySection) {
    const auto run = RunTest(DefaultScenario());
    EXPECT_TRUE(run->result.answered);
    EXPECT_EQ(run->result.resultCode, kHealthyCode);
    EXPECT_EQ(run->result.arcState, tavrel::ArcState::Succeeded);
    EXPECT_EQ(Sections(run->doc),
              (std::vector<std::string>{"FNVersion", "FNCurState", "LastDoc", "RegHist",
                                        "VERESKData", "LastOFDMessage", "LogArea", "SaveArea",
                                        "LastErrs", "FNResultCode"}));
    EXPECT_EQ(run->Text("FNResultCode"), "00000000");
    EXPECT_EQ(run->Text("ArcState"), "2");
    EXPECT_EQ(run->Text("LivePhase"), "3");
    EXPECT_EQ(run->Text("FNFctNum"), "9999078900012345");
    EXPECT_EQ(run->Text("KKMNum"), "0000123456012345    ");  // as the drive pads it
    EXPECT_EQ(run->Text("OrgUserINN"), "7701234567");
    EXPECT_EQ(run->Text("OrgUserName"), "ООО \"Ромашка\"");
    EXPECT_EQ(run->Text("FNVersion/StrValue"), "fn-2 v2.0.15");
    EXPECT_EQ(run->Text("FNVersion/Type"), "1");
    EXPECT_EQ(run->Text("FNCurState/DocNum"), "320");
    EXPECT_EQ(run->Text("FNCurState/FNNum"), "9999078900012345");
    EXPECT_EQ(run->Text("LastDoc/DocNum"), "320");
    EXPECT_TRUE(run->Has("LastDoc/FullDocData"));
    EXPECT_EQ(run->Text("RegHist/RegCount"), "2");
    EXPECT_EQ(run->Text("RegHist/RegCountRest"), "28");
    EXPECT_EQ(run->Text("RegHist/MainReg/DocNum"), "1");
    EXPECT_EQ(run->Text("RegHist/MainReg/DocCount"), "179");  // 181 - 1 - 1
    EXPECT_EQ(run->Text("RegHist/ReReg_01/DocNum"), "181");
    EXPECT_EQ(run->Text("RegHist/ReReg_01/DocCount"), "139");  // 320 - 181
    EXPECT_EQ(run->Text("RegHist/ReReg_01/Reason"), "200008");  // address, format version
    EXPECT_EQ(run->Text("RegHist/MainReg/INNOFD"), "7704211201");
    EXPECT_EQ(run->Text("VERESKData/FNNum"), "9999078900012345");
    EXPECT_EQ(run->Text("LastOFDMessage/DocNum"), "320");
    EXPECT_EQ(run->Text("LastOFDMessage/MessCount"), "1");
    EXPECT_TRUE(run->Has("LastOFDMessage/TLVDoc"));
    EXPECT_EQ(run->Text("LogArea/Page_16/Value").value_or("").substr(0, 2), "01");
    EXPECT_TRUE(run->Has("SaveArea/Page_32/Value"));
    // The last errors are read whole, however short the log area before them was.
    EXPECT_EQ(run->Text("LastErrs"), tavrel::FormatHexdump(std::vector<std::uint8_t>(16, 0)));
    EXPECT_EQ(run->Count(0x33), 1u);
    EXPECT_EQ(run->progress.starts, 1);
    EXPECT_EQ(run->progress.max, tavrel::kDiagnosticSteps);
    EXPECT_GT(run->progress.pos, 10);
    ExpectNoUnaskedRepeats(*run);
}

TEST(DiagnosticTest, NoDriveDeclaredSendsNothing) {
    const auto run = RunTest(DefaultScenario(), false);
    EXPECT_FALSE(run->result.answered);
    EXPECT_TRUE(run->log.empty());
    EXPECT_EQ(Sections(run->doc), std::vector<std::string>{"FNResultCode"});
    EXPECT_EQ(run->Text("FNResultCode"), "00000000");
    EXPECT_EQ(run->Text("ArcState"), "0");
    EXPECT_EQ(run->Text("FNPresent"), "0");
    EXPECT_EQ(run->Text("LivePhase"), "255");
    EXPECT_TRUE(run->progress.completed);
}

TEST(DiagnosticTest, SilentDriveIsNoLink) {
    auto s = DefaultScenario();
    s.faults = {Fault(FaultKind::Silence, std::nullopt)};
    const auto run = RunTest(std::move(s));
    EXPECT_FALSE(run->result.answered);
    EXPECT_EQ(run->Text("FNResultCode"), "00000001");
    EXPECT_EQ(run->Text("ArcState"), "1");
    EXPECT_EQ(Sections(run->doc), std::vector<std::string>{"FNResultCode"});
    EXPECT_EQ(run->Text("FNFctNum"), "");
    EXPECT_EQ(run->Count(0x33), 5u);  // asked five times, nothing else
    EXPECT_EQ(run->log.size(), 5u);
    EXPECT_TRUE(run->progress.completed);
}

TEST(DiagnosticTest, SlowStartIsAWarningOnly) {
    const auto run = RunTest(ScenarioFile("emulator/scenarios/fault_version_silence.json"));
    EXPECT_TRUE(run->result.answered);
    EXPECT_EQ(run->result.resultCode, kHealthyCode | result::kWarnSlowStart);
    EXPECT_EQ(run->Text("FNResultCode"), "80000000");
    EXPECT_EQ(run->Count(0x33), 3u);
    EXPECT_TRUE(run->Has("FNVersion"));
}

// One command answered with a drive code, and what the test makes of it.
struct AnswerCodeCase {
    const char* name;
    std::uint8_t command, code;
    std::uint32_t times;
    ulong32 bits;
    const char* absent;   // element left out
    const char* present;  // element still written
};

class DiagnosticAnswerCode : public testing::TestWithParam<AnswerCodeCase> {};

TEST_P(DiagnosticAnswerCode, SetsItsBitAndLeavesItsElementOut) {
    const auto& c = GetParam();
    auto s = DefaultScenario();
    s.faults = {Fault(FaultKind::AnswerCode, c.command, c.code, c.times)};
    const auto run = RunTest(std::move(s));
    EXPECT_TRUE(run->result.answered);
    EXPECT_EQ(run->result.resultCode, kHealthyCode | c.bits) << std::hex << run->result.resultCode;
    if (*c.absent) {
        EXPECT_FALSE(run->Has(c.absent)) << c.absent;
    }
    if (*c.present) {
        EXPECT_TRUE(run->Has(c.present)) << c.present;
    }
    ExpectNoUnaskedRepeats(*run);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DiagnosticAnswerCode,
    testing::Values(
        // The serial-number query fails with 01 while the status query has a number.
        AnswerCodeCase{"NumberMismatch", 0x31, 0x01, 0, result::kInvalidState, "", "FNCurState"},
        AnswerCodeCase{"Answered04", 0x6C, 0x04, 0, result::kCryptoAnswered04, "", "FNVersion"},
        AnswerCodeCase{"LastDocumentUnreadable", 0x40, 0x02, 1, result::kConstantArea, "LastDoc",
                       "RegHist/MainReg"},
        AnswerCodeCase{"RegistrationUnreadable", 0x43, 0x02, 1, result::kConstantArea,
                       "RegHist/MainReg", "RegHist/ReReg_01"},
        AnswerCodeCase{"OperatorMessageFails", 0x20, 0x02, 0, result::kArchiveMissingDoc,
                       "LastOFDMessage", "LogArea"},
        AnswerCodeCase{"ReceiptWindowFails", 0x41, 0x02, 0, result::kReceiptQueue, "",
                       "LastOFDMessage"},
        AnswerCodeCase{"CryptoQueryAnswersCode", 0x7B, 0x02, 0, result::kCryptoAnswered04,
                       "VERESKData/SessNum", "VERESKData/FNNum"},
        // A drive without the exchange status: nothing to read, no fault.
        AnswerCodeCase{"NoExchangeStatus", 0x20, 0x01, 0, 0, "LastOFDMessage", "LogArea"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiagnosticTest, LastDocumentUnreadableMarksTheArchiveFailed) {
    auto s = DefaultScenario();
    s.faults = {Fault(FaultKind::AnswerCode, 0x40, 0x02, 1)};
    const auto run = RunTest(std::move(s));
    EXPECT_EQ(run->Text("ArcState"), "1");
    // The whole document still goes into the current state's section.
    EXPECT_TRUE(run->Has("FNCurState/FullDocData"));
}

TEST(DiagnosticTest, UnreadableRegistrationKeepsTheOthersCounting) {
    auto s = DefaultScenario();
    s.faults = {Fault(FaultKind::AnswerCode, 0x43, 0x02, 1)};
    const auto run = RunTest(std::move(s));
    EXPECT_EQ(run->Text("RegHist/ReReg_01/DocCount"), "139");
    EXPECT_EQ(run->Text("KKMNum"), "0000123456012345    ");  // as the drive pads it
}

TEST(DiagnosticTest, CoprocessorTransportFailure) {
    auto s = DefaultScenario();
    s.faults = {Fault(FaultKind::Silence, 0x79)};
    const auto run = RunTest(std::move(s));
    EXPECT_EQ(run->result.resultCode, kHealthyCode | result::kCryptoLink);
    EXPECT_FALSE(run->Has("VERESKData/FNNum"));
    EXPECT_TRUE(run->Has("VERESKData/DocNum"));
}

// The warning flag "memory nearly full" against the page counts.
struct FreePagesCase {
    const char* name;
    std::uint32_t freePages, ofdFreePages;
    ulong32 bits;
};

class DiagnosticFreePages : public testing::TestWithParam<FreePagesCase> {};

TEST_P(DiagnosticFreePages, ConfirmOrContradictTheFlag) {
    auto s = DefaultScenario();
    s.warnings = 0x04;
    s.memory.freePages = GetParam().freePages;
    s.memory.ofdFreePages = GetParam().ofdFreePages;
    const auto run = RunTest(std::move(s));
    EXPECT_EQ(run->result.resultCode, kHealthyCode | GetParam().bits)
        << std::hex << run->result.resultCode;
    // The pages the drive told reach the summary's memory line.
    EXPECT_EQ(run->result.freePages.archive, GetParam().freePages);
    if (GetParam().freePages >= 128) {
        EXPECT_EQ(run->result.freePages.operatorArea, GetParam().ofdFreePages);
    }
}

// A Russian firmware text is masked a sign per letter, as the drive counts its characters, and
// kept whole.
TEST(DiagnosticTest, FirmwareTextIsMaskedPerCharacter) {
    auto s = DefaultScenario();
    s.firmware = "ФН в.2.17 сер.Ж";
    const auto run = RunTest(std::move(s));
    EXPECT_EQ(run->Text("FNVersion/StrValue"), "## #.2.17 ###.#");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DiagnosticFreePages,
    testing::Values(FreePagesCase{"ArchiveNearlyFull", 127, 1900, result::kWarnMemoryNearlyFull},
                    FreePagesCase{"QueueNearlyFull", 48000, 63, result::kWarnMemoryNearlyFull},
                    FreePagesCase{"FlagWithoutCause", 128, 64, result::kOther}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiagnosticTest, FreePageQueryFailureIsOther) {
    auto s = DefaultScenario();
    s.warnings = 0x04;
    s.faults = {Fault(FaultKind::AnswerCode, 0x64, 0x02)};
    const auto run = RunTest(std::move(s));
    EXPECT_EQ(run->result.resultCode & result::kOther, result::kOther);
    EXPECT_EQ(run->result.resultCode & result::kWarnMemoryNearlyFull, 0u);
}

TEST(DiagnosticTest, RegistrationGapsGiveDocumentCounts) {
    auto s = DefaultScenario();
    auto reg = s.registrations.at(1);
    s.registrations = {s.registrations.at(0), reg, reg};
    s.registrations[1].document = 40;
    s.registrations[2].document = 90;
    s.generator->documents = 120;
    s.generator->shifts = 4;
    s.lastDocument = 120;
    s.operatorQueue.firstDocument = 120;
    const auto run = RunTest(std::move(s));
    EXPECT_EQ(run->Text("RegHist/RegCount"), "3");
    EXPECT_EQ(run->Text("RegHist/MainReg/DocCount"), "38");
    EXPECT_EQ(run->Text("RegHist/ReReg_01/DocCount"), "49");
    EXPECT_EQ(run->Text("RegHist/ReReg_02/DocCount"), "30");
}

TEST(DiagnosticTest, OneRegistrationCountsToTheLastDocument) {
    auto s = DefaultScenario();
    s.registrations.resize(1);
    const auto run = RunTest(std::move(s));
    EXPECT_EQ(run->Text("RegHist/MainReg/DocCount"), "320");
    EXPECT_FALSE(run->Has("RegHist/ReReg_01"));
}

// A drive whose clock was never set reports all-zero dates; the report shows the placeholder
// rather than a made-up date.
TEST(DiagnosticTest, ZeroDatesBecomePlaceholders) {
    auto s = DefaultScenario();
    fnemu::ListedDocument last;
    last.number = s.lastDocument;
    last.type = 3;
    last.zeroDate = true;  // all date bytes zero in 0x30 and 0x40
    s.documents.push_back(last);
    const auto run = RunTest(std::move(s));
    EXPECT_EQ(run->result.resultCode, kHealthyCode);
    EXPECT_EQ(run->Text("FNCurState/DateTime"), "############");
    EXPECT_EQ(run->Text("LastDoc/DateTime"), "############");
    EXPECT_EQ(run->Text("RegHist/MainReg/DateTime").value_or("#").find('#'), std::string::npos);
}

// A registration read in the older, short layout switches the format version that the reads go
// on with: the test reports the change.
TEST(DiagnosticTest, FormatChangeDuringReadsIsOther) {
    auto s = DefaultScenario();
    s.registrations.at(0).ffd = 1;
    const auto run = RunTest(std::move(s));
    EXPECT_EQ(run->result.resultCode, result::kOther);
    EXPECT_EQ(run->Text("RegHist/RegCount"), "2");
}

}  // namespace
