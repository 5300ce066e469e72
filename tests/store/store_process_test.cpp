// The store through the command-line tool, as separate processes use it: a download from the
// virtual drive kept and shown again exactly as parse renders it, export read back as JSON, two
// imports at once, an import killed half-way, and certified reports.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <regex>
#include <sstream>

#include "cli_run.h"
#include "sheet_reader.h"
#include "dokar/tlv_render.h"
#include "store/export.h"
#include "saved_reports.h"
#include "store_files.h"
#include "tavrel/documents/save.h"
#include "tavrel/keeping.h"

namespace store_testing {

namespace {

using Outcome = store::ImportResult::Outcome;

// Starts the tool with stderr on a pipe; the caller reads and waits.
pid_t Spawn(const std::vector<std::string>& arguments, int& errFd) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        setenv("LANG", "ru_RU.UTF-8", 1);  // a technician's locale: Russian messages
        for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(v);
        std::vector<char*> argv{const_cast<char*>(TAVREL_CLI)};
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TAVREL_CLI, argv.data());
        _exit(127);
    }
    close(fds[1]);
    errFd = fds[0];
    return pid;
}

// `store fleet --json` of the store at `url`, its lines by drive number (none on a failure).
std::map<std::string, nlohmann::json> FleetByDrive(const std::string& url) {
    Ran fleet = Cli("store fleet --json --db " + Quote(url));
    EXPECT_EQ(fleet.status, 0) << fleet.out;
    std::map<std::string, nlohmann::json> lines;
    std::istringstream in(fleet.out);
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line);
        lines[j["fn"]] = j;
    }
    return lines;
}

std::string ReadAllFd(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    close(fd);
    return text;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class StoreProcessTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        url = location.target;
    }
    std::string url;
};

// The records of `parse` output: the text after "Данные:", one block per record.
std::vector<std::string> ParsedRecords(const std::string& text) {
    std::vector<std::string> blocks;
    std::size_t at = text.find("\nДанные:\n");
    if (at == std::string::npos) return blocks;
    at += std::string_view("\nДанные:\n").size();
    while (at < text.size()) {
        std::size_t end = text.find("\n\n", at);
        if (end == std::string::npos) end = text.size();
        blocks.push_back(text.substr(at, end - at + 1));
        at = end + 2;
    }
    return blocks;
}

TEST_F(StoreProcessTest, DownloadKeptShowsAndExportsEveryDocumentAsTheFileHasIt) {
    auto archive = TempFile("demo.fnc");
    ASSERT_EQ(Cli("archive --demo --out " + Quote(archive.string())).status, 0);
    Ran added = Cli("store add --db " + Quote(url) + " " + Quote(archive.string()), true);
    ASSERT_EQ(added.status, 0) << added.out;

    Ran parsed = Cli("parse " + Quote(archive.string()));
    ASSERT_EQ(parsed.status, 0);
    std::vector<std::string> records = ParsedRecords(parsed.out);
    ASSERT_EQ(records.size(), 320u);
    ASSERT_EQ(Count(), records.size());

    std::vector<store::DocumentRow> rows;
    ASSERT_TRUE(db->Find({}, rows));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<uchar> record;
        ASSERT_TRUE(db->Document(rows[i].fn, rows[i].facts.number, record));
        std::string shown;
        dokar::RenderTlv(record, dokar::DefaultTagDictionary(), shown);
        EXPECT_EQ(shown, records[i]) << "document " << rows[i].facts.number;
    }
    // And through the tool itself, for a receipt.
    Ran shown = Cli("store show --db " + Quote(url) + " " + rows[2].fn + " 3");
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, records[2]);

    auto exported = TempFile("export.jsonl");
    ASSERT_EQ(Cli("store export --db " + Quote(url) + " --fn " + rows[0].fn +
                  " --format jsonl --out " + Quote(exported.string()))
                  .status,
              0);
    std::ifstream in(exported);
    std::string line;
    std::size_t n = 0;
    while (std::getline(in, line)) {
        ASSERT_LT(n, rows.size());
        auto doc = nlohmann::json::parse(line);
        const auto& f = rows[n].facts;
        EXPECT_EQ(doc["fn"], rows[n].fn);
        EXPECT_EQ(doc["number"], f.number);
        EXPECT_EQ(doc["type"], f.type);
        EXPECT_FALSE(doc["type_name"].get<std::string>().empty());
        EXPECT_EQ(doc["datetime"], store::IsoDateTime(*f.dateTime));
        EXPECT_EQ(doc["fiscal_sign"], *f.fiscalSign);
        EXPECT_EQ(doc["tlv"][0]["tag"], 1040);
        EXPECT_EQ(doc["tlv"][0]["name"], "Номер ФД");
        EXPECT_EQ(doc["tlv"][0]["value"], f.number);
        if (f.total) {
            bool found = false;
            for (const auto& node : doc["tlv"])
                if (node["tag"] == 1020) {
                    found = true;
                    EXPECT_EQ(node["kind"], "amount");
                    EXPECT_NEAR(node["value"].get<double>(), double(*f.total) / 100, 0.001);
                }
            EXPECT_TRUE(found);
        }
        ++n;
    }
    EXPECT_EQ(n, rows.size());

    // parse --json writes the same lines without a store.
    Ran json = Cli("parse --json " + Quote(archive.string()));
    std::ifstream again(exported);
    std::stringstream whole;
    whole << again.rdbuf();
    EXPECT_EQ(json.out, whole.str());
}

TEST_F(StoreProcessTest, TwoImportsAtOnceKeepEveryDocumentOnce) {
    auto a = Archive("a.fnc", 1, 3000);
    auto b = Archive("b.fnc", 1501, 4500, sorrel::testing::kFn, [](ulong32 n, std::vector<uchar>& doc) {
        if (n == 2000) doc.back() ^= 0x33;
    });
    int errA = -1, errB = -1;
    pid_t pa = Spawn({"store", "add", "--db", url, a.string()}, errA);
    pid_t pb = Spawn({"store", "add", "--db", url, b.string()}, errB);
    std::string outA = ReadAllFd(errA), outB = ReadAllFd(errB);
    EXPECT_EQ(Wait(pa), 0) << outA;
    EXPECT_EQ(Wait(pb), 0) << outB;
    EXPECT_EQ(Count(), 4500u);
    // Whichever came second found document 2000 with other bytes.
    std::string both = outA + outB;
    std::size_t reported = 0;
    for (std::size_t at = both.find("Документ №2000 "); at != std::string::npos;
         at = both.find("Документ №2000 ", at + 1))
        ++reported;
    EXPECT_EQ(reported, 1u) << both;
}

TEST_F(StoreProcessTest, KilledImportLeavesNothingOrTheWholeFile) {
    auto big = Archive("big.fnc", 1, 10000);
    int err = -1;
    pid_t pid = Spawn({"store", "add", "--db", url, big.string()}, err);
    // Killed once its progress shows: the file's transaction is open then.
    std::string seen;
    char buf[256];
    for (ssize_t n; seen.find("килобайт") == std::string::npos && (n = read(err, buf, sizeof buf)) > 0;)
        seen.append(buf, std::size_t(n));
    kill(pid, SIGKILL);
    Wait(pid);
    close(err);

    std::string error;
    auto reopened = store::Store::Open(location, error);
    ASSERT_TRUE(reopened) << error;
    std::vector<store::DocumentRow> rows;
    ASSERT_TRUE(reopened->Find({}, rows)) << reopened->Error();
    EXPECT_TRUE(rows.empty() || rows.size() == 10000u) << rows.size();
    // And the file goes in whole afterwards.
    store::ImportResult result;
    ASSERT_TRUE(reopened->AddFile(big, result)) << reopened->Error();
    ASSERT_TRUE(reopened->Find({}, rows));
    EXPECT_EQ(rows.size(), 10000u);
}

TEST_F(StoreProcessTest, CertifiedReportsAreKeptAndBrokenOnesRefused) {
    auto report = SavedReport(0x00000042);
    store::ImportResult result;
    ASSERT_TRUE(tavrel::keeping::AddFile(*db, report, tavrel::documents::kDefaultCertificateConstant,
                                         result));
    EXPECT_EQ(result.outcome, Outcome::Added) << result.reason;
    EXPECT_EQ(result.kind, "report");
    std::vector<store::DriveRow> drives;
    ASSERT_TRUE(db->Drives(drives));
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].fn, sorrel::testing::kFn);
    EXPECT_EQ(drives[0].lastResultCode, 0x42u);
    EXPECT_EQ(drives[0].regNumber, "0000000000012345");
    // The drive names its latest report's file, whose bytes come back as they were saved.
    EXPECT_EQ(drives[0].lastReport, result.sha256);
    std::vector<uchar> kept;
    ASSERT_TRUE(db->FileBytes(drives[0].lastReport, kept)) << db->Error();
    EXPECT_EQ(kept, sorrel::testing::ReadAll(report));

    // One byte of the document changed: the certificate no longer holds.
    auto bytes = sorrel::testing::ReadAll(report);
    bytes[bytes.size() / 3] ^= 0x01;
    auto broken = TempFile("broken.tst");
    sorrel::testing::WriteAll(broken, bytes);
    ASSERT_TRUE(tavrel::keeping::AddFile(*db, broken, tavrel::documents::kDefaultCertificateConstant,
                                         result));
    EXPECT_EQ(result.outcome, Outcome::Refused);
    EXPECT_NE(result.reason.find("сертификат"), std::string::npos) << result.reason;
}

TEST_F(StoreProcessTest, FindAndDrivesAnswerInJson) {
    auto a = Archive("a.fnc", 1, 8);
    ASSERT_EQ(Cli("store add --db " + Quote(url) + " " + Quote(a.string())).status, 0);
    Ran found = Cli("store find --json --db " + Quote(url) + " --type 3");
    ASSERT_EQ(found.status, 0);
    std::istringstream lines(found.out);
    std::string line;
    std::vector<int> numbers;
    while (std::getline(lines, line)) numbers.push_back(nlohmann::json::parse(line)["number"]);
    EXPECT_EQ(numbers, (std::vector<int>{2, 3, 6, 7}));
    Ran drives = Cli("store drives --json --db " + Quote(url));
    auto drive = nlohmann::json::parse(drives.out.substr(0, drives.out.find('\n')));
    EXPECT_EQ(drive["fn"], sorrel::testing::kFn);
    EXPECT_EQ(drive["documents"], 8);
    EXPECT_TRUE(drive["last_result_code"].is_null());

    EXPECT_EQ(Cli("store find --db " + Quote(url) + " --from 32.01.2026").status, 2);

    // An order by number across drives, or by date and time; another word is refused.
    auto b = Archive("b.fnc", 1, 3, "9999078900099999");
    ASSERT_EQ(Cli("store add --db " + Quote(url) + " " + Quote(b.string())).status, 0);
    for (const char* order : {"number", "time"}) {
        SCOPED_TRACE(order);
        Ran ordered = Cli("store find --json --db " + Quote(url) + " --order " + order);
        ASSERT_EQ(ordered.status, 0);
        std::istringstream rows(ordered.out);
        std::vector<nlohmann::json> got;
        for (std::string row; std::getline(rows, row);) got.push_back(nlohmann::json::parse(row));
        ASSERT_EQ(got.size(), 11u);
        const char* key = std::string_view(order) == "number" ? "number" : "datetime";
        for (std::size_t i = 1; i < got.size(); ++i) EXPECT_LE(got[i - 1][key], got[i][key]) << i;
    }
    EXPECT_EQ(Cli("store find --db " + Quote(url) + " --order sum").status, 2);
    EXPECT_EQ(Cli("store show --db " + Quote(url) + " " + sorrel::testing::kFn + " 99").status, 1);
}

// Every number is checked against its field: none wraps round into another document, and the
// engine's own errors never reach the user.
TEST_F(StoreProcessTest, NumbersOutsideTheirFieldsAreRefusedWithTheirRange) {
    auto a = Archive("a.fnc", 1, 8);
    ASSERT_EQ(Cli("store add --db " + Quote(url) + " " + Quote(a.string())).status, 0);
    const std::string fn = sorrel::testing::kFn;
    struct Case {
        std::string arguments;
        int status;
        std::string said;  // on stderr; for status 0, the rows found
    };
    const Case cases[] = {
        {"find --doc 4294967299", 2, "--doc ждёт целое число от 0 до 4294967295"},
        {"find --doc 4294967295", 0, "Найдено документов: 0"},
        {"find --doc -1", 2, "--doc"},
        {"find --doc 3", 0, "Найдено документов: 1"},
        {"find --type 65539", 2, "--type ждёт целое число от 0 до 65535"},
        {"find --type 65535", 0, "Найдено документов: 0"},
        {"find --fp 4294967296", 2, "--fp ждёт целое число от 0 до 4294967295"},
        {"find --limit 9999999999999999999", 2, "--limit ждёт целое число от 0 до 9223372036854775807"},
        {"find --limit 9223372036854775807", 0, "Найдено документов: 8"},
        {"find --limit 99999999999999999999999", 2, "--limit"},
        {"find --fn \"$(printf '\\377\\376')\"", 2, "--fn ждёт номер ФН"},
        {"find --fn 12345678901234567", 2, "--fn ждёт номер ФН"},
        {"find --from 1969-12-31", 2, "--from ждёт дату с 1970 по 2105 год"},
        {"find --to 2106-12-31", 2, "--to ждёт дату"},
        {"find --to 2105-12-31", 0, "Найдено документов: 8"},
        {"find --sum 1e5", 2, "--sum ждёт сумму"},
        {"find --sum 1234567890123456", 2, "--sum ждёт сумму"},
        {"find --text \"$(yes чек | head -33 | tr '\\n' ' ')\"", 2,
         "--text: в поиске не больше 32 слов, а дано 33"},
        {"show " + fn + " 4294967299", 2, "DOC ждёт целое число от 0 до 4294967295"},
        {"show " + fn + "x 3", 2, "FN ждёт номер ФН"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        Ran ran = Cli("store " + c.arguments + " --db " + Quote(url), true);
        EXPECT_EQ(ran.status, c.status) << ran.out;
        EXPECT_NE(ran.out.find(c.said), std::string::npos) << ran.out;
        EXPECT_EQ(ran.out.find("ERROR"), std::string::npos) << ran.out;
    }
    EXPECT_EQ(Cli("store show --db " + Quote(url) + " " + fn + " 3").status, 0);
}

// Each drive's line tells the verdict of its latest report with its reasons, read from the result
// code and the drive's figures together, as the test's summary and the window's card tell it.
TEST_F(StoreProcessTest, FleetTellsEachDrivesVerdictAndItsFigures) {
    const TDateTime tested(46371.0);  // 15.12.2026, the date the reports are saved with
    const struct {
        const char* fn;
        ulong32 code;
        std::function<void(tavrel::ReportDocument&)> sections;
        const char* verdict;
        std::vector<std::string> reasons;  // their beginnings
    } cases[] = {
        {"9999078900000001", 0, Drive(TDateTime(tested.Val + 400), TDateTime(tested.Val - 1)), "ok",
         {}},
        {"9999078900000002", 0, Drive(TDateTime(tested.Val - 20), std::nullopt), "remarks",
         {"Срок действия ФН истёк 20 дн. назад"}},
        {"9999078900000003", 0, Drive(TDateTime(tested.Val + 10), std::nullopt), "remarks",
         {"Срок действия ФН заканчивается через 10 дн."}},
        {"9999078900000004", 0, Drive(TDateTime(tested.Val + 400), TDateTime(tested.Val - 61)),
         "remarks", {"Документ ждёт отправки в ОФД 61 дн."}},
        {"9999078900000005", 0x20000000, Drive(TDateTime(tested.Val + 400), std::nullopt, 0x04),
         "remarks", {"ПРЕДУПРЕЖДЕНИЕ, Память ФН близка к завершению!"}},
        {"9999078900000006", 0xA0, Drive(TDateTime(tested.Val + 400), std::nullopt), "fault",
         {"Ошибка структуры архива 1", "Ошибка структуры константной области архива"}},
        {"9999078900000007", 0x1, {}, "no-link", {"Ошибка коммуникации с  ФН"}},
    };
    for (const auto& c : cases) {
        store::ImportResult result;
        const auto report = SavedReport(c.code, c.sections, c.fn);
        SetWritten(report, "2026-12-16 12:05");  // the test ran on the 16th, saved at once
        ASSERT_TRUE(tavrel::keeping::AddFile(*db, report,
                                             tavrel::documents::kDefaultCertificateConstant, result));
        ASSERT_EQ(result.outcome, Outcome::Added) << c.fn << ": " << result.reason;
    }
    std::map<std::string, nlohmann::json> lines = FleetByDrive(url);
    ASSERT_FALSE(lines.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fn);
        ASSERT_TRUE(lines.count(c.fn));
        const nlohmann::json& j = lines[c.fn];
        EXPECT_EQ(j["verdict"], c.verdict);
        ASSERT_EQ(j["reasons"].size(), c.reasons.size()) << j.dump();
        for (std::size_t i = 0; i < c.reasons.size(); ++i)
            EXPECT_TRUE(j["reasons"][i].get<std::string>().starts_with(c.reasons[i])) << j.dump();
        // When the test ran, not the fault's date typed at saving (the 15th).
        EXPECT_EQ(j["last_test"], "2026-12-16");
    }
    // The figures are counted to today: the expired drive's validity ended 20 days before the
    // test, its days to expiry are negative; two documents have waited since 61 days before it.
    EXPECT_LT(lines["9999078900000002"]["days_to_expiry"].get<long>(), -20);
    EXPECT_EQ(lines["9999078900000004"]["waiting"], 2);
    EXPECT_GE(lines["9999078900000004"]["waiting_days"].get<long>(), 61);
    EXPECT_TRUE(lines["9999078900000002"]["waiting"].is_null());

    // The filters keep exactly the drives whose figures answer the question (counted to today,
    // as the unfiltered lines are).
    const auto kept = [&](const std::string& options) {
        Ran filtered = Cli("store fleet --json --db " + Quote(url) + " " + options);
        EXPECT_EQ(filtered.status, 0) << options;
        std::set<std::string> fns;
        std::istringstream rows(filtered.out);
        for (std::string row; std::getline(rows, row);) fns.insert(nlohmann::json::parse(row)["fn"]);
        return fns;
    };
    const auto expected = [&](const std::function<bool(const nlohmann::json&)>& keep) {
        std::set<std::string> fns;
        for (const auto& [fn, j] : lines)
            if (keep(j)) fns.insert(fn);
        return fns;
    };
    EXPECT_EQ(kept("--verdict fault"), std::set<std::string>{"9999078900000006"});
    EXPECT_EQ(kept("--verdict warning").size(), 4u);
    EXPECT_EQ(kept("--expiring 30"), expected([](const nlohmann::json& j) {
                  return j["days_to_expiry"].is_number() && j["days_to_expiry"].get<long>() <= 30;
              }));
    EXPECT_EQ(kept("--waiting-older 30"), expected([](const nlohmann::json& j) {
                  return j["waiting_days"].is_number() && j["waiting_days"].get<long>() > 30;
              }));
    EXPECT_TRUE(kept("--waiting-older 30").count("9999078900000004"));
    EXPECT_EQ(kept("--verdict warning --expiring 30"),
              expected([](const nlohmann::json& j) {
                  return j["verdict"] == "remarks" && j["days_to_expiry"].is_number() &&
                         j["days_to_expiry"].get<long>() <= 30;
              }));
    EXPECT_EQ(Cli("store fleet --db " + Quote(url) + " --verdict green").status, 2);
    EXPECT_EQ(Cli("store fleet --db " + Quote(url) + " --expiring soon").status, 2);

    // The table says the verdicts in words.
    Ran table = Cli("store fleet --db " + Quote(url));
    ASSERT_EQ(table.status, 0);
    for (const char* words : {"Исправен ", "Исправен, есть замечания", "Неисправен", "Нет связи с ФН"})
        EXPECT_NE(table.out.find(words), std::string::npos) << words << "\n" << table.out;
    Ran drives = Cli("store drives --db " + Quote(url));
    EXPECT_NE(drives.out.find("2026-12-16 Неисправен"), std::string::npos) << drives.out;

    // --order: the most urgent first, drives alike by number; an unknown key is refused.
    const auto ordered = [&](const std::string& key) {
        Ran run = Cli("store fleet --json --db " + Quote(url) + " --order " + key);
        EXPECT_EQ(run.status, 0) << key;
        std::vector<nlohmann::json> got;
        std::istringstream rows(run.out);
        for (std::string row; std::getline(rows, row);) got.push_back(nlohmann::json::parse(row));
        EXPECT_EQ(got.size(), std::size(cases)) << key;
        return got;
    };
    std::vector<std::string> verdicts;
    for (const auto& j : ordered("verdict")) verdicts.push_back(j["verdict"]);
    EXPECT_EQ(verdicts, (std::vector<std::string>{"fault", "no-link", "remarks", "remarks",
                                                  "remarks", "remarks", "ok"}));
    const auto byExpiry = ordered("expiry");
    EXPECT_EQ(byExpiry.front()["fn"], "9999078900000002");  // expired
    EXPECT_TRUE(byExpiry.back()["days_to_expiry"].is_null());  // the drive that did not answer
    for (std::size_t i = 1; i + 1 < byExpiry.size(); ++i)
        EXPECT_LE(byExpiry[i - 1]["days_to_expiry"].get<long>(), byExpiry[i]["days_to_expiry"].get<long>());
    EXPECT_EQ(ordered("waiting").front()["fn"], "9999078900000004");
    EXPECT_EQ(ordered("fn").front()["fn"], "9999078900000001");
    EXPECT_EQ(Cli("store fleet --db " + Quote(url) + " --order colour").status, 2);
}

// What the store keeps of a report: the drive's facts as the report tells them, and when and on
// which bench the test ran (the report's file, written when it was saved after the test, on the
// bench that keeps it). A report kept twice is one report; the latest report is the one of the
// latest test, whatever fault dates were typed.
TEST_F(StoreProcessTest, ReportKeepsTheDrivesFactsAndWhenAndWhereTheTestRan) {
    const TDateTime tested(46371.0);
    auto report = SavedReport(0x20000000, Drive(TDateTime(tested.Val + 400), std::nullopt, 0x04));
    SetWritten(report, "2026-12-16 12:05");
    store::ImportResult result;
    ASSERT_TRUE(tavrel::keeping::AddFile(*db, report, tavrel::documents::kDefaultCertificateConstant,
                                         result));
    ASSERT_EQ(result.outcome, Outcome::Added) << result.reason;
    Ran again = Cli("store add --db " + Quote(url) + " " + Quote(report.string()), true);
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.out.find("уже в хранилище"), std::string::npos) << again.out;

    const auto drive = [&] {
        Ran drives = Cli("store drives --json --db " + Quote(url));
        EXPECT_EQ(drives.status, 0);
        return nlohmann::json::parse(drives.out.substr(0, drives.out.find('\n')));
    };
    nlohmann::json j = drive();
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(j["last_test_date"], "2026-12-16T12:05:00");
    EXPECT_EQ(j["last_fault_date"], "2026-12-15T00:00:00");
    EXPECT_EQ(j["bench"], host);
    EXPECT_EQ(j["reg_number"], "0000000000012345");
    EXPECT_EQ(j["user_inn"], "1234567894");
    EXPECT_EQ(j["user_name"], "ООО Ромашка");
    EXPECT_EQ(j["last_result_code"], "20000000");
    EXPECT_EQ(j["last_verdict"], "remarks");
    EXPECT_EQ(j["ffd_current"], 2);
    EXPECT_EQ(j["ffd_drive"], 2);
    EXPECT_EQ(j["registrations_left"], 11);
    EXPECT_EQ(j["memory_low"], true);

    // An earlier test saved later with a later fault date stays behind the test of the 16th.
    auto earlier = SavedReport(0xA0, Drive(TDateTime(tested.Val + 400), std::nullopt));
    SetWritten(earlier, "2026-12-10 09:00");
    ASSERT_TRUE(tavrel::keeping::AddFile(*db, earlier, tavrel::documents::kDefaultCertificateConstant,
                                         result));
    ASSERT_EQ(result.outcome, Outcome::Added) << result.reason;
    j = drive();
    EXPECT_EQ(j["last_test_date"], "2026-12-16T12:05:00");
    EXPECT_EQ(j["last_verdict"], "remarks");
    // A report without the drive's sections tells none of its figures.
    auto silent = SavedReport(0x1, {}, "9999078900000009");
    ASSERT_TRUE(tavrel::keeping::AddFile(*db, silent, tavrel::documents::kDefaultCertificateConstant,
                                         result));
    j = drive();  // the first by number
    ASSERT_EQ(j["fn"], "9999078900000009");
    for (const char* field : {"ffd_current", "ffd_drive", "registrations_left", "memory_low"})
        EXPECT_TRUE(j[field].is_null()) << field;
}

// The fleet tells each drive's latest archive download (latest by when it was written, whatever
// the order in which they were kept) and whether it holds every document it asked for, and the
// marking notifications the drive held at its latest notification download.
TEST_F(StoreProcessTest, FleetTellsTheLatestDownloadsAndWhetherTheyAreWhole) {
    const std::string cut = "9999078900000011", whole = "9999078900000012", none = "9999078900000013";
    auto early = ArchiveAsking("early.fnc", 20, 1, 20, cut);
    SetWritten(early, "2026-11-02 10:00");
    auto late = ArchiveAsking("late.fnc", 40, 1, 25, cut);  // stopped after 25 of 40
    SetWritten(late, "2026-12-01 10:00");
    auto full = ArchiveAsking("full.fnc", 30, 1, 30, whole);
    SetWritten(full, "2026-11-20 10:00");
    auto marks = Notifications("marks.bin", whole, 101, 7, 7);
    SetWritten(marks, "2026-11-21 10:00");
    auto report = SavedReport(0, Drive(TDateTime(46771.0), std::nullopt), none);
    for (const auto& file : {late, early, full, marks, report}) {
        Ran added = Cli("store add --db " + Quote(url) + " " + Quote(file.string()), true);
        ASSERT_EQ(added.status, 0) << added.out;
    }
    std::map<std::string, nlohmann::json> lines = FleetByDrive(url);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[cut]["last_archive"], "2026-12-01");
    EXPECT_EQ(lines[cut]["archive_complete"], false);
    EXPECT_TRUE(lines[cut]["marking_backlog"].is_null());
    EXPECT_EQ(lines[whole]["last_archive"], "2026-11-20");
    EXPECT_EQ(lines[whole]["archive_complete"], true);
    EXPECT_EQ(lines[whole]["marking_backlog"], 7);
    EXPECT_EQ(lines[whole]["marking_read"], "2026-11-21");
    EXPECT_TRUE(lines[whole]["last_test"].is_null());
    EXPECT_TRUE(lines[none]["last_archive"].is_null());
    EXPECT_TRUE(lines[none]["archive_complete"].is_null());
    EXPECT_FALSE(lines[none]["last_test"].is_null());

    // The oldest download first, a drive never downloaded before all.
    Ran ordered = Cli("store fleet --json --db " + Quote(url) + " --order archive");
    std::vector<std::string> fns;
    std::istringstream rows(ordered.out);
    for (std::string row; std::getline(rows, row);) fns.push_back(nlohmann::json::parse(row)["fn"]);
    EXPECT_EQ(fns, (std::vector<std::string>{none, whole, cut}));

    Ran table = Cli("store fleet --db " + Quote(url));
    ASSERT_EQ(table.status, 0);
    // Each drive's line: the download's date, then whether it is whole.
    EXPECT_TRUE(std::regex_search(table.out, std::regex("2026-12-01 +неполная\n"))) << table.out;
    EXPECT_TRUE(std::regex_search(table.out, std::regex("2026-11-20 +полная\n"))) << table.out;
    // The drive's documents are counted once, whichever of its files brought them.
    Ran drives = Cli("store drives --json --db " + Quote(url));
    std::istringstream drows(drives.out);
    for (std::string row; std::getline(drows, row);) {
        const auto j = nlohmann::json::parse(row);
        if (j["fn"] == cut || j["fn"] == whole) {
            EXPECT_EQ(j["documents"], j["fn"] == cut ? 25 : 30) << j["fn"];
        }
    }
}

// Several benches writing to one store at once: each writer process keeps its own list of files,
// lists that overlap (the same archive, the same report from two benches) and files of one drive
// that overlap in their documents. Afterwards the store holds every document once, each drive's
// summary counts exactly its documents, and each file once.
TEST_F(StoreProcessTest, WritersAtOnceLoseNothingAndKeepEachThingOnce) {
    constexpr int kDrives = 4, kWriters = 6;
    std::vector<std::string> fns;
    std::vector<std::filesystem::path> files;
    for (int d = 0; d < kDrives; ++d) {
        const std::string fn = "99990789000001" + std::to_string(10 + d);
        fns.push_back(fn);
        // Two downloads of each drive that share documents 801..1200.
        files.push_back(ArchiveAsking("w" + std::to_string(d) + "a.fnc", 1200, 1, 1200, fn));
        files.push_back(ArchiveAsking("w" + std::to_string(d) + "b.fnc", 800, 801, 1600, fn));
        files.push_back(SavedReport(0, Drive(TDateTime(46771.0), std::nullopt), fn));
        files.push_back(Notifications("w" + std::to_string(d) + ".bin", fn, 1, 5, 5));
    }
    // Writer w takes every file from a different start, wrapping round, half of them: each file
    // goes to three writers, in different orders.
    std::vector<pid_t> pids;
    std::vector<int> errs;
    for (int w = 0; w < kWriters; ++w) {
        std::vector<std::string> arguments{"store", "add", "--db", url};
        for (std::size_t k = 0; k < files.size() / 2; ++k)
            arguments.push_back(files[(std::size_t(w) * 2 + k) % files.size()].string());
        int err = -1;
        pids.push_back(Spawn(arguments, err));
        errs.push_back(err);
    }
    for (std::size_t w = 0; w < pids.size(); ++w) {
        const std::string said = ReadAllFd(errs[w]);
        EXPECT_EQ(Wait(pids[w]), 0) << said;
    }
    EXPECT_EQ(Count(), std::size_t(kDrives) * 1600);
    std::vector<store::DriveRow> drives;
    ASSERT_TRUE(db->Drives(drives)) << db->Error();
    ASSERT_EQ(drives.size(), std::size_t(kDrives));
    for (const store::DriveRow& d : drives) {
        SCOPED_TRACE(d.fn);
        store::DocumentQuery own;
        own.fn = d.fn;
        EXPECT_EQ(d.documents, Count(own));
        EXPECT_EQ(d.documents, 1600u);
        ASSERT_TRUE(d.lastArchive);
        EXPECT_EQ(d.lastArchive->Complete(), true);
        ASSERT_TRUE(d.lastNotifications);
        EXPECT_EQ(d.lastNotifications->expected, 5);
        EXPECT_EQ(d.lastVerdict, "ok");
    }
    // Every file once: adding any of them again changes nothing.
    for (const auto& file : files) {
        store::ImportResult result;
        ASSERT_TRUE(tavrel::keeping::AddFile(*db, file, tavrel::documents::kDefaultCertificateConstant,
                                             result));
        EXPECT_EQ(result.outcome, Outcome::AlreadyThere) << file;
    }
}

// The fleet for spreadsheets, read back as their users read it: CSV through Python's csv module,
// XLSX through openpyxl, each column found by its title and compared with what `--json` and the
// store say of the drive: numbers of drives and registers and INNs as text with their leading
// zeros, the figures as numbers, the test's day as a date.
TEST_F(StoreProcessTest, FleetReadsBackFromCsvAndXlsxCellByCell) {
    const TDateTime tested(46371.0);  // 15.12.2026
    store::ImportResult result;
    ASSERT_TRUE(tavrel::keeping::AddFile(
        *db, SavedReport(0, Drive(TDateTime(tested.Val - 20), TDateTime(tested.Val - 61)),
                         "0000078900000001"),
        tavrel::documents::kDefaultCertificateConstant, result));
    ASSERT_EQ(result.outcome, Outcome::Added) << result.reason;
    ASSERT_TRUE(db->AddFile(Archive("zeros.fnc", 1, 4, "0000078900000002"), result))
        << db->Error();
    std::map<std::string, store::DriveRow> drives;
    std::vector<store::DriveRow> listed;
    ASSERT_TRUE(db->Drives(listed)) << db->Error();
    for (const auto& d : listed) drives[d.fn] = d;
    std::map<std::string, nlohmann::json> lines;
    std::istringstream json(Cli("store fleet --json --db " + Quote(url)).out);
    for (std::string line; std::getline(json, line);) {
        const auto j = nlohmann::json::parse(line);
        lines[j["fn"]] = j;
    }
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_FALSE(lines["0000078900000001"]["reasons"].empty());
    ASSERT_FALSE(drives["0000078900000002"].regNumber.empty());

    // Each drive's cells by the column titles, from a table whose first row holds them.
    const auto byTitle = [](const nlohmann::json& rows, const auto& cell) {
        std::map<std::string, std::map<std::string, nlohmann::json>> cells;  // fn, title
        const nlohmann::json& titles = rows[0];
        for (std::size_t r = 1; r < rows.size(); ++r)
            for (std::size_t c = 0; c < titles.size(); ++c)
                cells[cell(rows[r][0])][cell(titles[c])] = rows[r][c];
        return cells;
    };
    const auto figure = [](const nlohmann::json& n) {
        return n.is_null() ? std::string() : std::to_string(n.get<long>());
    };
    const auto joined = [](const nlohmann::json& reasons) {
        std::string text;
        for (const auto& r : reasons) text += (text.empty() ? "" : "; ") + r.get<std::string>();
        return text;
    };

    const auto csv = TempFile("fleet.csv");
    Ran ran = Cli("store fleet --csv --delimiter ';' --db " + Quote(url));
    ASSERT_EQ(ran.status, 0);
    std::ofstream(csv, std::ios::binary) << ran.out;
    const nlohmann::json table = sheet_testing::ReadSheet(csv, ';');
    ASSERT_TRUE(table.is_object());
    EXPECT_TRUE(table["bom"]);
    ASSERT_EQ(table["rows"].size(), 3u);
    const auto csvCells = byTitle(table["rows"], [](const nlohmann::json& c) {
        std::string text = c.get<std::string>();  // ="…" is the text between the quotes
        return text.starts_with("=\"") ? text.substr(2, text.size() - 3) : text;
    });
    const auto identifier = [](const std::string& text) {
        return text.empty() ? text : "=\"" + text + "\"";
    };
    for (const auto& [fn, j] : lines) {
        SCOPED_TRACE(fn);
        ASSERT_TRUE(csvCells.count(fn));
        const auto& cells = csvCells.at(fn);
        const auto& d = drives[fn];
        EXPECT_EQ(cells.at("ФН"), identifier(fn));
        EXPECT_EQ(cells.at("Рег. номер ККТ"), identifier(d.regNumber));
        EXPECT_EQ(cells.at("ИНН пользователя"), identifier(d.userInn));
        EXPECT_EQ(cells.at("Вердикт"), j["verdict_title"]);
        EXPECT_EQ(cells.at("Причины"), joined(j["reasons"]));
        EXPECT_EQ(cells.at("Срок, дн."), figure(j["days_to_expiry"]));
        EXPECT_EQ(cells.at("Ждут ОФД"), figure(j["waiting"]));
        EXPECT_EQ(cells.at("Ждут, дн."), figure(j["waiting_days"]));
        EXPECT_EQ(cells.at("Последний тест"), j["last_test"].is_null() ? "" : j["last_test"]);
    }

    // One output at a time; --delimiter belongs to --csv.
    for (const char* options : {"--json --csv", "--csv --xlsx f.xlsx", "--delimiter ';'",
                                "--csv --delimiter '|'"})
        EXPECT_EQ(Cli(std::string("store fleet --db ") + Quote(url) + " " + options).status, 2)
            << options;

    const auto xlsx = TempFile("fleet.xlsx");
    ran = Cli("store fleet --xlsx " + Quote(xlsx.string()) + " --db " + Quote(url), true);
    const nlohmann::json sheet = sheet_testing::ExportedSheet(ran.status, ran.out, xlsx);
    if (sheet.is_null()) return;  // refused in words, or failed (told above)
    EXPECT_EQ(sheet["freeze"], "A2");
    ASSERT_EQ(sheet["rows"].size(), 3u);
    const auto xlsxCells = byTitle(sheet["rows"], [](const nlohmann::json& c) {
        return c["v"].get<std::string>();
    });
    const auto text = [](const std::string& t) {
        return t.empty() ? nlohmann::json{nullptr, nullptr} : nlohmann::json{t, "s"};
    };
    const auto number = [](const nlohmann::json& n) {
        return n.is_null() ? nlohmann::json{nullptr, nullptr} : nlohmann::json{n, "n"};
    };
    for (const auto& [fn, j] : lines) {
        SCOPED_TRACE(fn);
        ASSERT_TRUE(xlsxCells.count(fn));
        std::map<std::string, nlohmann::json> cells;
        for (const auto& [title, c] : xlsxCells.at(fn)) cells[title] = {c["v"], c["t"]};
        const auto& d = drives[fn];
        EXPECT_EQ(cells["ФН"], text(fn));
        EXPECT_EQ(cells["Рег. номер ККТ"], text(d.regNumber));
        EXPECT_EQ(cells["ИНН пользователя"], text(d.userInn));
        EXPECT_EQ(cells["Вердикт"], text(j["verdict_title"]));
        EXPECT_EQ(cells["Причины"], text(joined(j["reasons"])));
        EXPECT_EQ(cells["Срок, дн."], number(j["days_to_expiry"]));
        EXPECT_EQ(cells["Ждут ОФД"], number(j["waiting"]));
        EXPECT_EQ(cells["Ждут, дн."], number(j["waiting_days"]));
        const nlohmann::json day =
            j["last_test"].is_null()
                ? nlohmann::json{nullptr, nullptr}
                : nlohmann::json{j["last_test"].get<std::string>() + "T00:00:00", "d"};
        EXPECT_EQ(cells["Последний тест"], day);
    }
}

}  // namespace

}  // namespace store_testing
