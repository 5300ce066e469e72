// tavrel-cli verify FILE: checks the certificate of a test report or application form.
#include <cstdio>
#include <span>

#include "commands.h"
#include "json_output.h"
#include "quillet/messages.h"
#include "tavrel/documents/viewer.h"
#include "tavrel/settings.h"

namespace tavrel::cli {

namespace {

int RunVerify(std::span<char*> args) {
    const bool json = TakeFlag(args, "--json");
    if (args.size() != 1) return UsageError(kVerifyCommand, "give one file");
    const documents::CheckedFile file =
        documents::CheckDocumentFile(args[0], LoadOptions().CertConst);
    if (json) {
        PrintJson(
            {{"file", args[0]}, {"valid", file.valid}, {"reason", file.valid ? "" : file.reason}});
        return file.valid ? kOk : kFailure;
    }
    if (file.valid) {
        std::printf("valid\n");  // the words scripts read stay as they are
        return kOk;
    }
    std::printf("invalid: %s\n", quillet::Tr(file.reason.c_str()));
    return kFailure;
}

}  // namespace

const Command kVerifyCommand{
    "verify", "FILE [--json]", N_("checks a .tst/.faf certificate: valid or invalid: ..."),
    N_("Checks the certificate of a test report (*.tst) or an application form\n"
       "(*.faf) and prints 'valid' (exit 0) or 'invalid: reason' (exit 1).\n"
       "--json: {\"file\", \"valid\", \"reason\"} instead (docs/cli-json.md).\n"),
    RunVerify};

}  // namespace tavrel::cli
