// tavrel-cli verify FILE: checks the certificate of a test report or application form.
#include <cstdio>
#include <span>
#include <string_view>

#include "commands.h"
#include "tavrel/documents/viewer.h"
#include "tavrel/settings.h"

namespace tavrel::cli {

int RunVerify(std::span<char*> args) {
    if (args.size() == 1 &&
        (std::string_view(args[0]) == "--help" || std::string_view(args[0]) == "-h")) {
        std::printf(
            "Usage: tavrel-cli verify FILE\n"
            "Checks the certificate of a test report (*.tst) or an application form\n"
            "(*.faf) and prints 'valid' (exit 0) or 'invalid: reason' (exit 1).\n");
        return kOk;
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "Usage: tavrel-cli verify FILE\n");
        return kUsage;
    }
    const documents::CheckedFile file =
        documents::CheckDocumentFile(args[0], LoadOptions().CertConst);
    if (file.valid) {
        std::printf("valid\n");
        return kOk;
    }
    std::printf("invalid: %s\n", file.reason.c_str());
    return kFailure;
}

}  // namespace tavrel::cli
