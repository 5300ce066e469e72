#include "commands.h"

namespace tavrel::cli {

int RunArchive(std::span<char*> args);
int RunNotifications(std::span<char*> args);
int RunParse(std::span<char*> args);
int RunEmulate(std::span<char*> args);
int RunPorts(std::span<char*> args);
int RunTest(std::span<char*> args);
int RunSettings(std::span<char*> args);
int RunSave(std::span<char*> args);
int RunVerify(std::span<char*> args);
int RunView(std::span<char*> args);

std::span<const Command> Commands() {
    // Filled as the subcommands arrive, in the order --help lists them.
    static const Command kCommands[] = {
        {"test", "test [--port P] [--report F.xml] [--no-fn] [--demo]",
         "diagnostic test: protocol text on stdout, report document to F", RunTest},
        {"settings", "settings [--org-name S] [--org-inn S] [--person S] …",
         "shows or sets the service-centre and contact settings", RunSettings},
        {"save", "save --report F.xml [--out F.tst] [fields…] [--send-mail]",
         "checks the save fields, writes the certified report, optionally mails it", RunSave},
        {"verify", "verify FILE", "checks a .tst/.faf certificate: valid or invalid: …", RunVerify},
        {"view", "view FILE [--pdf OUT]",
         ".tst: protocol text with header; .faf: form values, --pdf prints the form", RunView},
        {"archive", "archive --port P --out F.fnc [--first N] [--count M] [--ex] [--demo]",
         "downloads the drive's fiscal archive into an archive file", RunArchive},
        {"notifications", "notifications --port P --out F [--demo]",
         "downloads the marking notifications; the drive deletes them once the file is checked",
         RunNotifications},
        {"parse", "parse FILE [--out TEXT]", "archive or notification file to text", RunParse},
        {"emulate", "emulate [--scenario S.json] [--baud N] [--zero-delay]",
         "starts the virtual drive, prints its port path, serves until stopped", RunEmulate},
        {"ports", "ports", "serial ports with their USB adapters", RunPorts},
    };
    return kCommands;
}

}  // namespace tavrel::cli
