// tavrel-cli verify FILE: checks the certificate of a test report or application form.
#include <cstdio>
#include <span>

#include "commands.h"
#include "tavrel/documents/viewer.h"
#include "tavrel/settings.h"

namespace tavrel::cli {

namespace {

int RunVerify(std::span<char*> args) {
    if (args.size() != 1) return UsageError(kVerifyCommand, "give one file");
    const documents::CheckedFile file =
        documents::CheckDocumentFile(args[0], LoadOptions().CertConst);
    if (file.valid) {
        std::printf("valid\n");
        return kOk;
    }
    std::printf("invalid: %s\n", file.reason.c_str());
    return kFailure;
}

}  // namespace

const Command kVerifyCommand{
    "verify", "FILE", "checks a .tst/.faf certificate: valid or invalid: …",
    "Checks the certificate of a test report (*.tst) or an application form\n"
    "(*.faf) and prints 'valid' (exit 0) or 'invalid: reason' (exit 1).\n",
    RunVerify};

}  // namespace tavrel::cli
