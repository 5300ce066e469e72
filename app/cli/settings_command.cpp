// tavrel-cli settings: shows the service-centre and contact settings that every test report
// carries, and sets them (the same settings the window edits).
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "commands.h"
#include "json_output.h"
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
    {"--store-url", "Хранилище архивов", &TAppOptions::StoreUrl},
};

// The option name as a JSON key: "--org-name" is "org_name".
std::string JsonKey(std::string_view option) {
    std::string key(option.substr(2));
    for (char& c : key)
        if (c == '-') c = '_';
    return key;
}

// The fields of the table; the mail password never, even once the table can set it.
void ShowJson(const TAppOptions& o) {
    nlohmann::json fields = nlohmann::json::object();
    for (const auto& f : kFields)
        if (f.member != &TAppOptions::Password) fields[JsonKey(f.option)] = o.*f.member;
    PrintJson(fields);
}

void Show(const TAppOptions& o) {
    for (const auto& f : kFields)
        std::printf("%-16.*s %.*s: %s\n", int(f.option.size()), f.option.data(),
                    int(f.label.size()), f.label.data(), (o.*f.member).c_str());
}

int RunSettings(std::span<char*> args) {
    const bool json = TakeFlag(args, "--json");
    TAppOptions options = LoadOptions();
    bool changed = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const Field* field = nullptr;
        for (const auto& f : kFields)
            if (f.option == arg) field = &f;
        if (field == nullptr || i + 1 >= args.size()) {
            return UsageError(kSettingsCommand, "%s '%s'",
                              field == nullptr ? "unexpected argument" : "no value for", args[i]);
        }
        options.*field->member = args[++i];
        changed = true;
    }
    if (changed && !SaveOptions(options)) {
        std::fprintf(stderr, "tavrel-cli settings: the settings could not be written\n");
        return kFailure;
    }
    (json ? ShowJson : Show)(changed ? LoadOptions() : options);
    return kOk;
}

}  // namespace

const Command kSettingsCommand{
    "settings",
    "[--org-name S] [--org-inn S] [--person S] [--phone S] [--email S] [--port P]"
    " [--store-url URL] [--json]",
    "shows or sets the service-centre and contact settings",
    "Without options shows the settings; with options sets those values and\n"
    "keeps the others. --json: the settings as one JSON object (docs/cli-json.md).\n"
    "--store-url: the archive store, a SQLite file or a PostgreSQL connection string\n"
    "(empty: ~/.local/share/Tavrel/store.sqlite).\n",
    RunSettings};

}  // namespace tavrel::cli
