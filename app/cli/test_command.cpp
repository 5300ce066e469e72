// tavrel-cli test: the one-button diagnostic test from the terminal. Connects, runs the test,
// prints the protocol text (UTF-8) and a short summary block after it (or before it), and
// writes the report document; --demo runs it against the built-in virtual drive.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "commands.h"
#include "console.h"
#include "demo_drive.h"
#include "fnemu/virtual_drive.h"
#include "json_output.h"
#include "port_advice.h"
#include "quillet/data_files.h"
#include "quillet/datetime.h"
#include "quillet/messages.h"
#include "tavrel/connect.h"
#include "tavrel/diagnostic.h"
#include "tavrel/documents/product.h"
#include "tavrel/report_summary.h"
#include "tavrel/report_text.h"
#include "tavrel/settings.h"
#include "tavrel/summary_block.h"
#include "tavrel/verdicts.h"

namespace tavrel::cli {

namespace {

// An absent option is not the same as an empty one: MakeHeader falls back to the settings only
// when the option was not given, so --phone "" blanks the phone in the report.
struct TestArgs {
    std::optional<std::string> port, report;
    bool noFn = false, demo = false, inMemory = false, summaryFirst = false, json = false;
    std::optional<std::string> orgName, orgInn, person, phone, email;
};

// Parses the options; nothing (and the reason on stderr) on a usage error.
std::optional<TestArgs> ParseArgs(std::span<char*> args) {
    TestArgs a;
    // Ties an option's name to the field it fills. The targets point into the local a, so the
    // table is of use only inside this call.
    struct Valued {
        std::string_view name;
        std::optional<std::string>* target;
    };
    const Valued valued[] = {{"--port", &a.port},        {"--report", &a.report},
                             {"--org-name", &a.orgName}, {"--org-inn", &a.orgInn},
                             {"--person", &a.person},    {"--phone", &a.phone},
                             {"--email", &a.email}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--no-fn") {
            a.noFn = true;
            continue;
        }
        if (arg == "--demo" || arg == "--json") {
            (arg == "--demo" ? a.demo : a.json) = true;
            continue;
        }
        if (arg == "--summary-first" || arg == "--in-memory") {
            (arg == "--in-memory" ? a.inMemory : a.summaryFirst) = true;
            continue;
        }
        bool known = false;
        // The loop runs on after a match, which does no harm: arg still views the option's own
        // word although i has moved to the value, and the names in the table differ.
        for (const auto& v : valued) {
            if (arg != v.name) continue;
            // Only the presence of a next word is checked, not its look: "--port --json" takes
            // "--json" as the port.
            if (i + 1 >= args.size()) {
                UsageError(kTestCommand, "%s needs a value", args[i]);
                return std::nullopt;
            }
            *v.target = args[++i];
            known = true;
        }
        if (!known) {
            UsageError(kTestCommand, "unexpected argument '%s'", args[i]);
            return std::nullopt;
        }
    }
    // Checked after the whole line is read, so the order of the options does not matter.
    if (a.demo && a.port) {
        UsageError(kTestCommand, "--demo uses its own port; drop --port");
        return std::nullopt;
    }
    if (a.inMemory && !a.demo) {
        UsageError(kTestCommand, "--in-memory goes with --demo");
        return std::nullopt;
    }
    return a;
}

// A bar on stderr, redrawn in place on a terminal; in a file or a pipe a line for every tenth
// of the test instead, so that a log reads line by line.
class TerminalProgress final : public Progress {
public:
    // A maximum of zero or less becomes 1, because Draw divides by it.
    void Start(int maximum) override {
        max_ = maximum > 0 ? maximum : 1;
        pos_ = 0;
        Draw();
    }
    // The position may run past the maximum; Draw limits what is shown, so the bar stops at 100%.
    void Advance() override {
        ++pos_;
        Draw();
    }
    // Jumps to the end, for a test that finished in fewer steps than announced.
    void Complete() override {
        pos_ = max_;
        Draw();
    }
    // Ends the bar's line on a terminal, so that the next message does not run on behind it. In a
    // file each line already has its end, and nothing is added if no bar was drawn.
    void End() {
        if (drawn_ && terminal_) std::fputc('\n', stderr);
    }

private:
    void Draw() {
        constexpr int kWidth = 30;
        // Whole-number arithmetic, rounded down: at step 10 of 40, filled is 10 * 30 / 40 = 7 and
        // percent is 25.
        const int shown = pos_ < max_ ? pos_ : max_;
        const int filled = shown * kWidth / max_;
        const int percent = shown * 100 / max_;
        if (drawn_ && shown == lastShown_) return;  // past the end the bar stays as it is
        // Outside a terminal a line appears only when the tens digit changes: with 40 steps, step
        // 3 (7%) is skipped and step 4 (10%) is printed. 100% gets through in any case.
        if (!terminal_ && drawn_ && percent / 10 == lastPercent_ / 10 && percent != 100) return;
        lastShown_ = shown;
        lastPercent_ = percent;
        // The precision cuts both strings to length. Each is exactly kWidth characters long, so a
        // wider bar needs longer strings too. On a terminal \r goes back to the start of the line
        // and the new bar covers the old one.
        std::fprintf(stderr, terminal_ ? "\rТест: [%.*s%.*s] %3d%%" : "Тест: [%.*s%.*s] %3d%%\n",
                     filled, "##############################", kWidth - filled,
                     "                              ", percent);
        std::fflush(stderr);
        drawn_ = true;
    }
    const bool terminal_ = IsTerminal(stderr);
    int lastPercent_ = -1;
    int max_ = 1, pos_ = 0, lastShown_ = -1;
    bool drawn_ = false;
};

// The text comes as a view, which need not end in a zero byte, so it is written by its length.
class StdoutLines final : public LineSink {
public:
    void Line(std::string_view text) override {
        // An empty line may come as a view without storage (null data).
        if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
};

// The C library counts years from 1900 and months from 0, so 126 and 11 become 2026 and 12.
TDateTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (const std::tm* t = std::localtime(&now)) local = *t;
    quillet::DateTimeFields f;
    f.year = local.tm_year + 1900;
    f.month = local.tm_mon + 1;
    f.day = local.tm_mday;
    f.hour = local.tm_hour;
    f.minute = local.tm_min;
    // The C library may report second 60 for a leap second; it is held at 59.
    f.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    TDateTime value;
    quillet::TryEncodeDateTime(f, value);
    return value;
}

// Writes the whole file or nothing: a failed write never leaves half a report.
bool WriteReport(const std::string& path, const std::string& xml) {
    // The part file lies beside the target, so the rename stays within one folder and does not
    // have to cross file systems.
    const std::string part = path + ".part";
    {
        // The inner block closes the stream before the rename. The flush brings out write errors
        // while the part file can still be dropped.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out.write(xml.data(), std::streamsize(xml.size())) || !out.flush()) {
            std::error_code ec;
            std::filesystem::remove(part, ec);
            return false;
        }
    }
    std::error_code ec;
    // An earlier report under this name stays whole until this step replaces it.
    std::filesystem::rename(part, path, ec);
    if (ec) std::filesystem::remove(part, ec);
    return !ec;
}

// An option wins over the setting of the same field. The start time is taken here, so the header
// has to be made right before the test runs.
ReportHeader MakeHeader(const TestArgs& a, const TAppOptions& settings) {
    ReportHeader h;
    h.started = LocalNow();
    h.ctoName = a.orgName.value_or(settings.OrgCTOName);
    h.ctoInn = a.orgInn.value_or(settings.OrgCTOINN);
    h.person = a.person.value_or(settings.ContactPerson);
    h.contactPhone = a.phone.value_or(settings.ContactPhone);
    h.contactEMail = a.email.value_or(settings.ContactEMail);
    h.appTitle = documents::kTitleLine;
    h.appVersion = TAVREL_VERSION;
    h.fnPresent = !a.noFn;
    return h;
}

void PrintResultJson(const TestArgs& a, const DiagnosticResult& result,
                     const ReportDocument& document, const ReportSummary& summary) {
    // Eight hex digits and the closing zero.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", unsigned(result.resultCode));
    nlohmann::json names = nlohmann::json::array();
    for (std::string_view name : ResultCodeNames(result.resultCode)) names.push_back(name);
    nlohmann::json reasons = nlohmann::json::array();
    for (const VerdictReason& r : summary.reasons)
        reasons.push_back({{"kind", r.fault ? "fault" : "remark"}, {"text", r.text}});
    // The drive number is read from the document only if the drive answered and is an empty string
    // otherwise; the report is null without --report.
    PrintJson({{"verdict", VerdictKey(summary.verdict)},
               {"verdict_title", VerdictTitle(summary.verdict)},
               {"reasons", reasons},
               {"result_code", result.resultCode},
               {"result_code_hex", hex},
               {"result_names", names},
               {"drive_number",
                result.answered ? document.HeaderText(HeaderField::FNFctNum).value_or("") : ""},
               {"report", a.report ? nlohmann::json(*a.report) : nlohmann::json(nullptr)},
               {"answered", result.answered}});
}

// Connects, runs the test into the document, prints, frees the port and only then writes the
// report. The exit status for a silent drive is decided last, so the protocol, the report and the
// JSON come out in that case too.
int RunTest(std::span<char*> args) {
    const auto parsed = ParseArgs(args);
    if (!parsed) return kUsage;
    const TestArgs& a = *parsed;
    const TAppOptions settings = LoadOptions();

    // Declared before the connection: locals are destroyed in reverse order, so the virtual drive
    // outlives the connection that talks to it on every way out.
    std::unique_ptr<fnemu::VirtualDrive> drive;
    ConnectSettings cs;
    cs.programDir = quillet::ProgramFolder().string();
    cs.serviceByte = settings.ServiceByte;
    if (a.demo) {
        // The port name is not set on this path; the settings are handed over to the demo drive's
        // start instead.
        drive = StartDemoDrive("test", a.inMemory, cs);
        if (!drive) return kFailure;
    } else if (!a.noFn) {
        const auto port = PortToUse(a.port);
        if (!port) return NoPortSet(kTestCommand);
        cs.portName = *port;
    }

    std::unique_ptr<TDokar> connection;
    if (a.noFn) {
        // No drive: the command object serves only the name lists of the protocol text.
        connection = std::make_unique<TDokar>(WindowHandle{}, InstallFilePath(cs.programDir),
                                              kDokarProtocol, nullptr, true, kDokarLanguage);
    } else {
        // Only a driver error counts as no link and gets the port explained; any other refusal
        // ends as a usage error.
        const ConnectResult r = ConnectFN(cs, connection);
        if (!r.ok()) {
            std::fprintf(stderr, "tavrel-cli test: %s: %s\n", cs.portName.c_str(),
                         r.message.c_str());
            if (r.status == ConnectStatus::DriverError) ExplainPortFailure(cs.portName);
            return r.status == ConnectStatus::DriverError ? kNoLink : kUsage;
        }
    }

    ReportDocument document;
    TerminalProgress progress;
    const DiagnosticResult result =
        RunDiagnosticTest(*connection, progress, MakeHeader(a, settings), document);
    progress.End();

    const ReportSummary summary = SummarizeReport(document, result.freePages);
    if (!a.json) {
        StdoutLines memo;
        // Colour follows stdout, where the block goes, and not stderr, where the bar is drawn:
        // with stdout sent to a file the two differ.
        const std::vector<std::string> block = SummaryBlock(
            summary, UseTerminalColour(IsTerminal(stdout), std::getenv("NO_COLOR")));
        const auto printSummary = [&] {
            for (const std::string& line : block) memo.Line(line);
        };
        if (a.summaryFirst) {
            printSummary();
            memo.Line({});
        }
        // Still needs the command object for its name lists, so the connection may be released
        // only after this.
        RenderReportText(memo, *connection, document, false);
        if (!a.summaryFirst) {
            memo.Line({});
            printSummary();
        }
        // Pushes the protocol out before the notes on stderr, so that they keep their order when
        // both streams go to one place.
        std::fflush(stdout);
    }
    connection.reset();  // frees the port
    if (!a.noFn && !result.answered) ExplainSilentDrive(cs.portName);

    // A report that cannot be written ends the command before the JSON is printed, so the JSON
    // never names a report that failed.
    if (a.report && !WriteReport(*a.report, document.ToXml())) {
        std::fprintf(stderr, quillet::Tr("tavrel-cli test: cannot write %s\n"), a.report->c_str());
        return kFailure;
    }
    std::fprintf(stderr, "Код результата: %08X\n", unsigned(result.resultCode));
    // The names are views, so they are printed with an explicit length.
    for (std::string_view name : ResultCodeNames(result.resultCode))
        std::fprintf(stderr, "  %.*s\n", int(name.size()), name.data());
    if (a.json) PrintResultJson(a, result, document, summary);
    if (!a.noFn && !result.answered) return kNoLink;
    return kOk;
}

}  // namespace

// The entry through which RunTest is reached from outside this file. The option line and the help
// are plain text that nothing checks against ParseArgs, so a new option has to be added in all
// three places.
const Command kTestCommand{
    "test",
    "[--port P] [--report F.xml] [--no-fn] [--demo [--in-memory]] [--json] [--org-name S] "
    "[--org-inn S] "
    "[--person S] [--phone S] [--email S] [--summary-first]",
    N_("diagnostic test: protocol text and a summary on stdout, report document to F"),
    N_("Runs the diagnostic test of the fiscal drive on port P (see Ports below;\n"
       "default: the port of the settings), prints the protocol text and writes the\n"
       "report document to F.xml. --no-fn: no drive is connected (header only).\n"
       "--demo: runs against the built-in virtual drive, on a pseudo-terminal; with\n"
       "--in-memory (always on Windows) inside this program, with no port at all.\n"
       "A summary block (the verdict: healthy, healthy with remarks, faulty or no link,\n"
       "with its reasons in words; validity, registrations, memory, operator queue,\n"
       "sections not read) follows the protocol, or comes first with --summary-first;\n"
       "it is coloured on a terminal unless NO_COLOR is set. The service-centre fields\n"
       "come from the settings ('tavrel-cli settings'); the options override them.\n"
       "--json: the verdict with its reasons, the result code, its names, the drive\n"
       "number and the report path as one JSON object on stdout instead of the\n"
       "protocol text and the summary (docs/cli-json.md).\n"
       "Without a port in either place nothing is tried: the command names the USB\n"
       "serial adapters plugged in and exits with status 2. A port that does not open\n"
       "is explained after the driver's code (missing, busy and by which program, no\n"
       "rights and the group that gives them); a drive that does not answer gets a\n"
       "hint about the cable, the adapter's power and the drive's seating.\n"
       "Exit status: 0 done, 1 failure, 2 usage error or no port set, 3 no link with\n"
       "the drive.\n"),
    RunTest};

}  // namespace tavrel::cli
