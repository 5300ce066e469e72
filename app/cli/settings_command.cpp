// tavrel-cli settings: shows the service-centre and contact settings that every test report
// carries, and sets them (the same settings the window edits).
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "commands.h"
#include "tavrel/settings.h"

namespace tavrel::cli {

namespace {

struct Field {
    std::string_view option;
    std::string_view label;
    std::string TAppOptions::*member;
};

constexpr Field kFields[] = {
    {"--org-name", "Название ЦТО", &TAppOptions::OrgCTOName},
    {"--org-inn", "ИНН ЦТО", &TAppOptions::OrgCTOINN},
    {"--person", "Контактное лицо", &TAppOptions::ContactPerson},
    {"--phone", "Телефон", &TAppOptions::ContactPhone},
    {"--email", "E-mail", &TAppOptions::ContactEMail},
    {"--port", "Порт", &TAppOptions::Port},
};

void Usage(std::FILE* out) {
    std::fprintf(out,
                 "Usage: tavrel-cli settings [--org-name S] [--org-inn S] [--person S]\n"
                 "                           [--phone S] [--email S] [--port P]\n"
                 "Without options shows the settings; with options sets those values and\n"
                 "keeps the others.\n");
}

void Show(const TAppOptions& o) {
    for (const auto& f : kFields)
        std::printf("%-16.*s %.*s: %s\n", int(f.option.size()), f.option.data(),
                    int(f.label.size()), f.label.data(), (o.*f.member).c_str());
}

}  // namespace

int RunSettings(std::span<char*> args) {
    TAppOptions options = LoadOptions();
    bool changed = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return kOk;
        }
        const Field* field = nullptr;
        for (const auto& f : kFields)
            if (f.option == arg) field = &f;
        if (field == nullptr || i + 1 >= args.size()) {
            std::fprintf(stderr, "tavrel-cli settings: %s '%s'\n",
                         field == nullptr ? "unexpected argument" : "no value for", args[i]);
            Usage(stderr);
            return kUsage;
        }
        options.*field->member = args[++i];
        changed = true;
    }
    if (changed && !SaveOptions(options)) {
        std::fprintf(stderr, "tavrel-cli settings: the settings could not be written\n");
        return kFailure;
    }
    Show(changed ? LoadOptions() : options);
    return kOk;
}

}  // namespace tavrel::cli
