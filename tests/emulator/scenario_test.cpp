// Scenario files: the shipped ones load, and faulty ones are refused with a message that names
// the field.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host_link.h"

namespace fnemu {
namespace {

TEST(Scenario, EveryShippedScenarioLoads) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::string(TAVREL_SOURCE_DIR) +
                                                             "/emulator/scenarios")) {
        std::string error;
        EXPECT_TRUE(LoadScenarioFile(e.path().string(), &error)) << error;
        ++n;
    }
    EXPECT_GE(n, 2u);
}

TEST(Scenario, DefaultIsAHealthyFiscalDrive) {
    const Scenario s = test::DefaultScenario();
    EXPECT_EQ(s.phase, 3);
    EXPECT_EQ(s.registrations.size(), 2u);
    EXPECT_GE(s.lastDocument, 200u);
    EXPECT_EQ(s.operatorQueue.count, 1);
    EXPECT_TRUE(s.faults.empty());
}

// A scenario file in the temporary folder, removed with the object.
class ScenarioFile {
public:
    explicit ScenarioFile(const std::string& json)
        : path_(std::filesystem::temp_directory_path() /
                ("fnemu-scenario-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json")) {
        std::ofstream(path_) << json;
    }
    ~ScenarioFile() { std::filesystem::remove(path_); }
    std::string Path() const { return path_.string(); }
    Scenario Load() const {
        std::string error;
        auto s = LoadScenarioFile(path_.string(), &error);
        EXPECT_TRUE(s) << error;
        return s ? *s : Scenario{};
    }

private:
    std::filesystem::path path_;
};

TEST(Scenario, OneFieldFileIsTheDefaultDriveWithThatFieldChanged) {
    Scenario expected = test::DefaultScenario();
    ASSERT_NE(expected.warnings, 8);
    expected.warnings = 8;
    EXPECT_TRUE(ScenarioFile(R"({"drive": {"warnings": 8}})").Load() == expected);
}

TEST(Scenario, FileIsLaidOverTheDefaultDrive) {
    const Scenario base = test::DefaultScenario();
    // The scenario guide's example: the drive's number and the archive change, the rest (the
    // registrations, the firmware, the archive's seed) stays the default drive's.
    const Scenario guide = ScenarioFile(R"({
        "drive": { "number": "9999078900099999", "phase": 3, "warnings": 8 },
        "archive": { "generate": { "documents": 2000, "shifts": 40, "unconfirmedEvery": 50 } },
        "faults": [ { "kind": "nak", "command": "0x30", "times": 2 } ]
    })").Load();
    EXPECT_EQ(guide.number, "9999078900099999");
    EXPECT_EQ(guide.firmware, base.firmware);
    EXPECT_TRUE(guide.registrations == base.registrations);
    ASSERT_TRUE(guide.generator && base.generator);
    EXPECT_EQ(guide.generator->documents, 2000u);
    EXPECT_EQ(guide.generator->unconfirmedEvery, 50u);
    EXPECT_EQ(guide.generator->seed, base.generator->seed);
    EXPECT_EQ(guide.generator->start, base.generator->start);
    EXPECT_EQ(guide.lastDocument, 2000u);
    EXPECT_EQ(guide.faults.size(), 1u);
    EXPECT_TRUE(guide.memory == base.memory);

    // A list replaces the default's list; null takes a section out.
    const Scenario replaced = ScenarioFile(R"({
        "registrations": [ { "document": 1, "inn": "7712345678" } ],
        "operatorQueue": null
    })").Load();
    ASSERT_EQ(replaced.registrations.size(), 1u);
    EXPECT_EQ(replaced.registrations[0].inn, "7712345678");
    EXPECT_EQ(replaced.operatorQueue.count, 0);
    EXPECT_TRUE(replaced.saveArea == base.saveArea);
}

TEST(Scenario, MistakesInAFileNameTheFileAndTheField) {
    const ScenarioFile file(R"({"drive": {"warnigns": 8}})");
    std::string error;
    EXPECT_FALSE(LoadScenarioFile(file.Path(), &error));
    EXPECT_EQ(error, file.Path() + ": drive.warnigns: unknown field");
}

TEST(Scenario, AdapterNames) {
    struct Case {
        const char* name;
        std::optional<AdapterKind> kind;
        std::uint32_t latencyMs;
    };
    const Case cases[] = {
        {"none", AdapterKind::None, 16}, {"cdc", AdapterKind::Cdc, 16},
        {"ftdi", AdapterKind::Ftdi, 16}, {"ftdi:1", AdapterKind::Ftdi, 1},
        {"ftdi:255", AdapterKind::Ftdi, 255}, {"ftdi:0", std::nullopt, 0},
        {"ftdi:256", std::nullopt, 0},   {"ftdi:", std::nullopt, 0},
        {"ftdi:1x", std::nullopt, 0},    {"ftdi16", std::nullopt, 0},
        {"FTDI", std::nullopt, 0},       {"", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto spec = ParseAdapter(c.name);
        ASSERT_EQ(spec.has_value(), c.kind.has_value()) << c.name;
        if (!spec) continue;
        EXPECT_EQ(spec->kind, *c.kind) << c.name;
        EXPECT_EQ(spec->latencyMs, c.latencyMs) << c.name;
    }
}

TEST(Scenario, LineSection) {
    const Scenario s = test::MustParse(
        R"({"line": {"pauseEvery": 256, "pauseMs": 15,
                     "adapter": {"kind": "ftdi", "latencyMs": 2}}})");
    EXPECT_EQ(s.line.pauseEvery, 256u);
    EXPECT_EQ(s.line.pauseMs, 15u);
    EXPECT_EQ(s.line.adapter.kind, AdapterKind::Ftdi);
    EXPECT_EQ(s.line.adapter.latencyMs, 2u);
    EXPECT_EQ(test::DefaultScenario().line.adapter.kind, AdapterKind::None);
}

TEST(Scenario, DefaultPathPointsAtTheDefaultScenario) {
    EXPECT_NE(DefaultScenarioPath().find("default.json"), std::string::npos);
}

struct BadCase {
    const char* name;
    const char* json;
    const char* message;  // part of the expected message
};

class BadScenario : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadScenario, IsRefusedWithAClearMessage) {
    std::string error;
    EXPECT_FALSE(ParseScenario(GetParam().json, &error));
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Scenario, BadScenario,
    ::testing::Values(
        BadCase{"not_json", "{\"drive\": ", "not valid JSON"},
        BadCase{"not_an_object", "[1, 2]", "scenario: expected an object"},
        BadCase{"unknown_field", R"({"drive": {"nubmer": "1"}})", "drive.nubmer: unknown field"},
        BadCase{"wrong_type", R"({"drive": {"phase": "three"}})", "drive.phase: expected a number"},
        BadCase{"byte_too_large", R"({"drive": {"layout": 300}})",
                "drive.layout: must be at most 255"},
        BadCase{"number_too_long", R"({"drive": {"number": "99990789000123456"}})",
                "drive.number: longer than 16"},
        BadCase{"bad_date", R"({"drive": {"validTo": "2024-02-30"}})",
                "drive.validTo: expected a date"},
        BadCase{"registration_without_document", R"({"registrations": [{"inn": "1"}]})",
                "registrations[0].document: required"},
        BadCase{"registrations_out_of_order",
                R"({"registrations": [{"document": 5}, {"document": 3}]})",
                "registrations[1].document: registrations must be listed in document order"},
        BadCase{"document_listed_twice",
                R"({"archive": {"documents": [{"number": 4}, {"number": 4}]}})", "listed twice"},
        BadCase{"unknown_document_type",
                R"({"archive": {"documents": [{"number": 4, "type": 9}]}})",
                "archive.documents[0].type"},
        BadCase{"unknown_fault", R"({"faults": [{"kind": "explode"}]})",
                "faults[0].kind: unknown fault \"explode\""},
        BadCase{"delay_without_ms", R"({"faults": [{"kind": "delay"}]})", "faults[0].ms: required"},
        BadCase{"bad_hex", R"({"lastErrors": "0G"})", "lastErrors: not a hexadecimal digit"},
        BadCase{"unknown_adapter", R"({"line": {"adapter": {"kind": "usb"}}})",
                "line.adapter.kind: expected \"none\", \"ftdi\" or \"cdc\""},
        BadCase{"zero_latency", R"({"line": {"adapter": {"kind": "ftdi", "latencyMs": 0}}})",
                "line.adapter.latencyMs: at least 1"},
        BadCase{"items_on_a_shift_report",
                R"({"archive": {"documents": [{"number": 4, "type": 2, "items": 3}]}})",
                "archive.documents[0].items: only receipts carry items"},
        BadCase{"items_beyond_one_frame",
                R"({"archive": {"documents": [{"number": 4, "items": 241}]}})",
                "archive.documents[0].items: must be at most 240"},
        BadCase{"zero_shifts", R"({"archive": {"generate": {"documents": 5, "shifts": 0}}})",
                "archive.generate.shifts"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Scenario, MissingFileNamesThePath) {
    std::string error;
    EXPECT_FALSE(LoadScenarioFile("/nonexistent/x.json", &error));
    EXPECT_NE(error.find("/nonexistent/x.json"), std::string::npos);
}

TEST(Scenario, CommandCodesAsHexTextOrNumbers) {
    const Scenario s = test::MustParse(
        R"({"faults": [{"kind": "silence", "command": "0x33", "times": 2},
                       {"kind": "answerCode", "command": 64, "code": "0x08"}]})");
    ASSERT_EQ(s.faults.size(), 2u);
    EXPECT_EQ(*s.faults[0].command, 0x33);
    EXPECT_EQ(s.faults[0].times, 2u);
    EXPECT_EQ(*s.faults[1].command, 0x40);
    EXPECT_EQ(s.faults[1].code, 0x08);
}

}  // namespace
}  // namespace fnemu
