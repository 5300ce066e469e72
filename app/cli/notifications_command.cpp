// tavrel-cli notifications: downloads the drive's marking notifications into a file through
// Sorrel, with a progress line. The drive deletes them only after the file was written and
// checked; --demo runs against the built-in virtual drive.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands.h"
#include "demo_drive.h"
#include "download_progress.h"
#include "fnemu/virtual_drive.h"
#include "keep_in_store.h"
#include "port_advice.h"
#include "quillet/messages.h"
#include "sorrel/sorrel.h"

namespace tavrel::cli {

namespace {

constexpr const char* kAppText = "Tavrel " TAVREL_VERSION;
constexpr auto kPollInterval = std::chrono::milliseconds(200);

struct Args {
    std::optional<std::string> port, out;
    bool demo = false;
};

std::optional<Args> ParseArgs(std::span<char*> args) {
    Args a;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--demo") {
            a.demo = true;
            continue;
        }
        std::optional<std::string>* target = arg == "--port"  ? &a.port
                                             : arg == "--out" ? &a.out
                                                              : nullptr;
        if (target == nullptr) {
            UsageError(kNotificationsCommand, "unexpected argument '%s'", args[i]);
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            UsageError(kNotificationsCommand, "%s needs a value", args[i]);
            return std::nullopt;
        }
        *target = args[++i];
    }
    if (!a.out) {
        UsageError(kNotificationsCommand, "give --out FILE");
        return std::nullopt;
    }
    if (a.demo && a.port) {
        UsageError(kNotificationsCommand, "--demo uses its own port; drop --port");
        return std::nullopt;
    }
    return a;
}

// The message of the session's state; states without a text of their own get one here.
std::string StateText(std::int32_t state) {
    if (state == SORREL_BAD_DRIVE_STATE)
        return quillet::Tr("The drive's state allows no notification download");
    char text[512] = {};
    FNM_GetLastError(text, sizeof text);
    return text;
}

// Runs one session on `port`; the exit status.
int Download(const std::string& port, const std::string& out) {
    SessionInfo info{};
    McInfo mc{};
    const std::int32_t opened = FNM_Open_Session(port.c_str(), kAppText, &info, &mc);
    if (opened == SORREL_BAD_ARGUMENTS) {
        std::fprintf(stderr, quillet::Tr("tavrel-cli notifications: '%s' is not a port name\n"),
                     port.c_str());
        return kUsage;
    }
    if (opened == SORREL_NO_SESSION) {
        std::fprintf(stderr, "%s",
                     quillet::Tr("tavrel-cli notifications: no session could be opened\n"));
        return kFailure;
    }
    // From here a session exists, whatever its state: it is closed on every path.
    struct Closer {
        ~Closer() { FNM_Close_Session(); }
    } closer;
    if (opened != SORREL_OK) {
        const std::string state = StateText(opened);
        std::fprintf(stderr, "tavrel-cli notifications: %s: %s\n", port.c_str(), state.c_str());
        ExplainSessionFailure(opened, port, state);
        return opened == SORREL_PORT_ERROR || opened == SORREL_DRIVE_FATAL ? kNoLink : kFailure;
    }
    std::fprintf(stderr, quillet::Tr("Drive %s: %u notifications, the first is %u\n"),
                 info.FnNumber, unsigned(mc.Count), unsigned(mc.First));

    const std::int32_t started = FNM_Start_Downloading(out.c_str());
    std::uint32_t last = 0;
    const std::int32_t state =
        started == SORREL_OK
            ? WatchDownload({FNM_GetState, "уведомлений", mc.First, mc.Count, {}, kPollInterval},
                            last)
            : started;
    if (state != SORREL_NO_MORE_DATA) {
        std::fprintf(stderr, "tavrel-cli notifications: %s\n", StateText(state).c_str());
        PrintPartialFile(stderr, out, N_("The notifications read (they are still on the drive)"));
        return kFailure;
    }
    std::fprintf(stderr, quillet::Tr("Notifications kept in %s and deleted from the drive: %u\n"),
                 out.c_str(), unsigned(mc.Count));
    return kOk;
}

int RunNotifications(std::span<char*> args) {
    const auto parsed = ParseArgs(args);
    if (!parsed) return kUsage;
    // A file of an earlier download may be the only copy of notifications the drive has
    // deleted since: it is never overwritten.
    if (!OutputIsFree("notifications", *parsed->out,
                      N_("it may hold notifications that are no longer on any drive: choose "
                         "another name")))
        return kUsage;
    std::unique_ptr<fnemu::VirtualDrive> drive;
    std::string port;
    if (parsed->demo) {
        drive = StartDemoDrive("notifications");
        if (!drive) return kFailure;
        port = drive->PortPath();
    } else if (const auto chosen = PortToUse(parsed->port)) {
        port = *chosen;
    } else {
        return NoPortSet(kNotificationsCommand);
    }
    int status = Download(port, *parsed->out);
    if (status == kOk && !parsed->demo) KeepInStore(*parsed->out);
    return status;
}

}  // namespace

const Command kNotificationsCommand{
    "notifications", "[--port P] --out F [--demo]",
    N_("downloads the marking notifications; the drive deletes them once the file is checked"),
    N_("Downloads the marking notifications of the drive on port P (see Ports below;\n"
       "default: the port of the settings) into the file F, reads the file back and\n"
       "checks it, and only then lets the drive delete them. --demo: the built-in\n"
       "virtual drive instead of --port.\n"
       "F must not exist yet. The download writes F.partial and renames it to F once\n"
       "the drive agrees with it; a download that fails or is aborted leaves what it\n"
       "read in F.partial. Read the file with 'tavrel-cli parse F'.\n"
       "Exit status: 0 done, 1 failure, 2 usage error or no port set, 3 no link with\n"
       "the drive.\n"),
    RunNotifications};

}  // namespace tavrel::cli
