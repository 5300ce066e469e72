// tavrel-cli parse FILE [--out TEXT]: an archive or notification file rendered as text, through
// the archive library's C interface like any other program would use it.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "commands.h"
#include "parse_check.h"
#include "quillet/messages.h"
#include "quillet/files.h"
#include "sorrel/sorrel.h"

namespace tavrel::cli {

// parse --json (parse_json.cpp).
int RunParseJson(const std::string& source, const std::string& outFile);

namespace {

// Compared with the size that a refused start reports, to tell a file of header alone from a real
// failure.
constexpr std::size_t kNotificationHeader = 375;

// The library has separate functions for archives and for notifications, with the same signatures.
// Choosing all three at once keeps a parse from being started by one family and polled or closed
// by the other.
struct ParseCalls {
    int32_t (*start)(const char*, const char*, uint32_t*);
    int32_t (*state)(uint32_t*);
    int32_t (*close)();
};

// Waits for the parse to end: its state leaves 0, or every byte is consumed (which the library
// reports only once the text file is closed).
int32_t WaitForEnd(const ParseCalls& calls, uint32_t size) {
    for (;;) {
        uint32_t consumed = 0;
        int32_t state = calls.state(&consumed);
        // A return of SORREL_OK means that all bytes were consumed; any other value is the error
        // that ended the parse. The state is looked at first, so an error is returned even when
        // the count has reached `size`.
        if (state != SORREL_OK || consumed >= size) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool CopyToStdout(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char buf[1 << 16];
    // The last piece is usually shorter than the buffer, which makes read() fail although bytes
    // came; gcount() catches it. A file of 100000 bytes goes out as 65536 and then 34464 bytes,
    // and the next read brings 0 and ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0)
        if (std::fwrite(buf, 1, std::size_t(in.gcount()), stdout) != std::size_t(in.gcount()))
            return false;
    // Output may still sit in the stdio buffer, so a full disk or a closed pipe may show only at
    // this flush.
    return std::fflush(stdout) == 0;
}

// Makes up a name and creates nothing; the library writes the file. Two random numbers keep parses
// that run side by side from sharing one.
std::filesystem::path TempTextFile() {
    std::random_device random;
    return std::filesystem::temp_directory_path() /
           ("tavrel-parse-" + std::to_string(random()) + std::to_string(random()) + ".txt");
}

// The wording fits a refused start only; errors that come up during the parse are reported by
// number in RunParse.
const char* StartFailure(int32_t code) {
    switch (code) {
        case SORREL_NO_SESSION:
            return quillet::Tr("the file or the text file cannot be opened, or FN_install.xml "
                               "cannot be found");
        case SORREL_FILE_ERROR:
            return quillet::Tr("the file is too large to parse (over 4 GiB)");
        case SORREL_SESSION_OPEN:
            return quillet::Tr("another parse is running");
        default:
            return quillet::Tr("wrong parameters");
    }
}

int RunParse(std::span<char*> args) {
    std::string source, out;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // An `--out` at the very end fails this test and is reported as an unexpected argument, as
        // is a second file name.
        if (arg == "--out" && i + 1 < args.size()) {
            out = args[++i];
        } else if (arg == "--json") {
            json = true;
        } else if (!arg.starts_with("--") && source.empty()) {
            source = arg;
        } else {
            return UsageError(kParseCommand, "unexpected argument '%s'", args[i]);
        }
    }
    if (source.empty()) return UsageError(kParseCommand, "give a file");
    // Done before the two output forms part ways, so text and JSON get the same refusals and
    // warnings.
    const std::optional<sorrel::reader::Kind> kind = CheckParseSource(source);
    if (!kind) return kFailure;
    if (json) return RunParseJson(source, out);

    bool notification = *kind == sorrel::reader::Kind::Notification;
    ParseCalls calls = notification
                           ? ParseCalls{FNM_Start_Parse, FNM_GetParseState, FNM_Close_Parse}
                           : ParseCalls{FNA_Start_Parse, FNA_GetParseState, FNA_Close_Parse};
    std::filesystem::path text = out.empty() ? TempTextFile() : PathFromUtf8(out);

    // The start fills this in, and it is needed in both outcomes: as the goal of WaitForEnd after
    // a success, and to recognise a file of header alone after a refusal.
    uint32_t size = 0;
    int32_t started = calls.start(source.c_str(), PathToUtf8(text).c_str(), &size);
    if (started != SORREL_OK) {
        calls.close();  // a refused start holds the parse until it is closed
        // The notification download writes the header alone for a drive that had none: the
        // library has nothing to render, but the file is whole.
        if (notification && started == SORREL_FILE_ERROR && size == kNotificationHeader) {
            std::fprintf(stderr,
                         quillet::Tr("tavrel-cli parse: %s: the file holds no notifications: the "
                                     "drive had none when they were downloaded\n"),
                         source.c_str());
            return kOk;
        }
        std::fprintf(stderr, "tavrel-cli parse: %s: %s\n", source.c_str(), StartFailure(started));
        return kFailure;
    }
    int32_t state = WaitForEnd(calls, size);
    // Closed before the text is copied or removed below, so the library is finished with the file
    // by then.
    calls.close();

    int status = kOk;
    if (state != SORREL_OK) {
        std::fprintf(stderr, quillet::Tr("tavrel-cli parse: %s: the file could not be read (code %d)\n"),
                     source.c_str(), state);
        status = kFailure;
    }
    // The text is printed even after a failed parse, so the user sees what was rendered up to the
    // error, while the status stays a failure. The temporary file is removed whether or not the
    // copy worked, and the error code overload keeps a failed removal from throwing.
    if (out.empty()) {
        if (!CopyToStdout(text)) status = kFailure;
        std::error_code ec;
        std::filesystem::remove(text, ec);
    }
    return status;
}

}  // namespace

const Command kParseCommand{
    "parse", "FILE [--out TEXT] [--json]", N_("archive or notification file to text"),
    N_("Renders an archive (*.fnc) or marking-notification file as text: the header,\n"
       "then every record with its tags. Without --out the text goes to stdout.\n"
       "A notification file of a drive that had no notifications (its header alone)\n"
       "is told so on stderr, with exit status 0.\n\n"
       "A file that is no archive or notification file at all (shorter than a header,\n"
       "a report's XML, an image) is refused with the reason, exit status 1. A damaged\n"
       "file (its CRC does not match, its last record is cut short) is named so on\n"
       "stderr and rendered all the same, exit status 0.\n\n"
       "--json writes the archive's documents as JSON Lines instead (one object a\n"
       "document, every field with its tag, name and typed value, as\n"
       "`tavrel-cli store export --format jsonl` does; see docs/cli-json.md).\n"),
    RunParse};

}  // namespace tavrel::cli
