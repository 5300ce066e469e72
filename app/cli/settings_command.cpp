// tavrel-cli settings: shows and sets the settings the window edits: the service centre and
// contacts that every test report carries, the port, and the mail server that mails saved
// reports, and the archive store. A password (the mail server's, the store's) is never an
// argument (other users see arguments in `ps`): it is read from the terminal without echo or from
// standard input, and it is never shown.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "commands.h"
#include "json_output.h"
#include "quillet/messages.h"
#include "secret_input.h"
#include "store_url.h"
#include "tavrel/settings.h"

namespace tavrel::cli {

namespace {

// Sets a value; false with `problem` set when the value is not acceptable.
using Setter = bool (*)(TAppOptions&, std::string_view value, std::string& problem);
using Getter = std::string (*)(const TAppOptions&);

struct Field {
    std::string_view option;
    std::string_view label;
    Setter set;
    Getter show;
};

template <std::string TAppOptions::*Member>
bool SetText(TAppOptions& o, std::string_view value, std::string&) {
    o.*Member = value;
    return true;
}

template <std::string TAppOptions::*Member>
std::string ShowText(const TAppOptions& o) {
    return o.*Member;
}

bool SetSmtpPort(TAppOptions& o, std::string_view value, std::string& problem) {
    int port = 0;
    for (char c : value) {
        if (c < '0' || c > '9' || port > 65535) {
            port = -1;
            break;
        }
        port = port * 10 + (c - '0');
    }
    if (value.empty() || port < 0 || port > 65535) {
        problem = N_("a port number 0..65535 is expected");
        return false;
    }
    o.SmtpPort = port;
    return true;
}

std::string ShowSmtpPort(const TAppOptions& o) {
    return std::to_string(o.SmtpPort);
}

template <bool TAppOptions::*Member>
bool SetSwitch(TAppOptions& o, std::string_view value, std::string& problem) {
    if (value != "on" && value != "off") {
        problem = N_("'on' or 'off' is expected");
        return false;
    }
    o.*Member = value == "on";
    return true;
}

template <bool TAppOptions::*Member>
std::string ShowSwitch(const TAppOptions& o) {
    return o.*Member ? "on" : "off";
}

// The CA file is kept by its absolute path (the next run may start elsewhere) and must be a PEM
// file of certificates now, not at the first mail.
bool SetCaFile(TAppOptions& o, std::string_view value, std::string& problem) {
    if (value.empty()) {
        o.CAFile.clear();
        return true;
    }
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(std::string(value), ec);
    std::ifstream in(path, std::ios::binary);
    std::string head(64 * 1024, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    if (ec || !std::filesystem::is_regular_file(path, ec) || head.empty()) {
        problem = N_("cannot read the file");
        return false;
    }
    if (head.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        problem = N_("not a PEM file of certificates (-----BEGIN CERTIFICATE-----)");
        return false;
    }
    o.CAFile = path.string();
    return true;
}

// A SQLite file is kept by its absolute path: a relative one would name another file wherever the
// next run starts. A password has no place in the URL, which the settings file keeps in clear
// and `settings` shows.
bool SetStoreUrl(TAppOptions& o, std::string_view value, std::string& problem) {
    if (StoreUrlHasPassword(std::string(value))) {
        problem = N_("the URL carries a password, which would be kept and shown in clear: give "
                     "the password to --store-password-stdin (or put it into ~/.pgpass)");
        return false;
    }
    o.StoreUrl = StoreUrlToKeep(std::string(value));
    return true;
}

// A URL saved with a password by an earlier build is never shown with it.
std::string ShowStoreUrl(const TAppOptions& o) {
    return MaskedStoreUrl(o.StoreUrl);
}

constexpr Field kFields[] = {
    {"--org-name", "Название ЦТО", &SetText<&TAppOptions::OrgCTOName>,
     &ShowText<&TAppOptions::OrgCTOName>},
    {"--org-inn", "ИНН ЦТО", &SetText<&TAppOptions::OrgCTOINN>, &ShowText<&TAppOptions::OrgCTOINN>},
    {"--person", "Контактное лицо", &SetText<&TAppOptions::ContactPerson>,
     &ShowText<&TAppOptions::ContactPerson>},
    {"--phone", "Телефон", &SetText<&TAppOptions::ContactPhone>,
     &ShowText<&TAppOptions::ContactPhone>},
    {"--email", "E-mail", &SetText<&TAppOptions::ContactEMail>,
     &ShowText<&TAppOptions::ContactEMail>},
    {"--port", "Порт", &SetText<&TAppOptions::Port>, &ShowText<&TAppOptions::Port>},
    {"--smtp-host", "Хост", &SetText<&TAppOptions::Host>, &ShowText<&TAppOptions::Host>},
    {"--smtp-port", "Порт SMTP", &SetSmtpPort, &ShowSmtpPort},
    {"--smtp-tls", "Использовать SSL", &SetSwitch<&TAppOptions::SSL>,
     &ShowSwitch<&TAppOptions::SSL>},
    {"--smtp-user", "Пользователь", &SetText<&TAppOptions::UserId>,
     &ShowText<&TAppOptions::UserId>},
    {"--mail-to", "Адрес для посылки", &SetText<&TAppOptions::MsgTo>,
     &ShowText<&TAppOptions::MsgTo>},
    {"--ca-file", "Сертификаты УЦ", &SetCaFile, &ShowText<&TAppOptions::CAFile>},
    {"--store-url", "Хранилище архивов", &SetStoreUrl, &ShowStoreUrl},
    {"--store-auto", "Сохранять в хранилище", &SetSwitch<&TAppOptions::StoreAuto>,
     &ShowSwitch<&TAppOptions::StoreAuto>},
};

// The option name as a JSON key: "--org-name" is "org_name".
std::string JsonKey(std::string_view option) {
    std::string key(option.substr(2));
    for (char& c : key)
        if (c == '-') c = '_';
    return key;
}

// The fields of the table; the passwords are not among them and are never printed.
void ShowJson(const TAppOptions& o) {
    nlohmann::json fields = nlohmann::json::object();
    for (const auto& f : kFields)
        fields[JsonKey(f.option)] = f.show(o);
    PrintJson(fields);
}

constexpr std::string_view kPasswordOption = "--password-stdin";
constexpr std::string_view kStorePasswordOption = "--store-password-stdin";

std::string PasswordState(const TAppOptions& o) {
    if (o.PasswordUnreadable) return "не удалось открыть, задайте заново (--password-stdin)";
    return o.Password.empty() ? "не задан" : "задан";
}

// The store the password belongs to is no secret; that it is not the store of the settings any
// more is worth saying.
std::string StorePasswordState(const TAppOptions& o) {
    if (o.StorePassword.empty()) return "не задан";
    const std::string current = StorePasswordScope(o.StoreUrl);
    const std::string scope = o.StorePasswordFor.value_or(current);
    if (scope == current) return "задан (для " + scope + ")";
    return "задан для " + scope + ", не для хранилища настроек: задайте заново (" +
           std::string(kStorePasswordOption) + ")";
}

void Show(const TAppOptions& o) {
    auto line = [](std::string_view option, std::string_view label, const std::string& value) {
        std::printf("%-18.*s %.*s: %s\n", int(option.size()), option.data(), int(label.size()),
                    label.data(), value.c_str());
    };
    for (const auto& f : kFields) line(f.option, f.label, f.show(o));
    line(kPasswordOption, "Пароль", PasswordState(o));
    line(kStorePasswordOption, "Пароль хранилища", StorePasswordState(o));
}

int RunSettings(std::span<char*> args) {
    const bool json = TakeFlag(args, "--json");
    TAppOptions options = LoadOptions();
    bool changed = false, readPassword = false, readStorePassword = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == kPasswordOption || arg == kStorePasswordOption) {
            (arg == kPasswordOption ? readPassword : readStorePassword) = true;
            continue;
        }
        const Field* field = nullptr;
        for (const auto& f : kFields)
            if (f.option == arg) field = &f;
        if (field == nullptr || i + 1 >= args.size()) {
            return UsageError(kSettingsCommand, "%s '%s'",
                              field == nullptr ? quillet::Tr("unexpected argument")
                                               : quillet::Tr("no value for"),
                              args[i]);
        }
        std::string problem;
        if (!field->set(options, args[++i], problem))
            return UsageError(kSettingsCommand, "%s '%s': %s", args[i - 1],
                              MaskedStoreUrl(args[i]).c_str(), quillet::Tr(problem.c_str()));
        changed = true;
    }
    // Standard input holds one secret: one password per run.
    if (readPassword && readStorePassword)
        return UsageError(kSettingsCommand, "%s and %s: one password at a time",
                          kPasswordOption.data(), kStorePasswordOption.data());
    if (readPassword || readStorePassword) {
        const auto password = ReadSecretLine(readPassword
                                                 ? quillet::Tr("Password of the mail server: ")
                                                 : quillet::Tr("Password of the archive store: "));
        if (!password) {
            std::fprintf(stderr, "%s",
                         quillet::Tr("tavrel-cli settings: the password could not be read\n"));
            return kFailure;
        }
        if (readPassword) {
            options.Password = *password;
            options.PasswordUnreadable = false;  // replaced (or removed) on purpose
        } else {
            // Bound to the store the settings name now (after a --store-url of this run).
            const std::string scope = StorePasswordScope(options.StoreUrl);
            if (!password->empty() && scope.empty())
                return UsageError(kSettingsCommand, "%s: the store is no PostgreSQL connection "
                                  "string; set --store-url first", kStorePasswordOption.data());
            options.StorePassword = *password;
            options.StorePasswordFor = scope;
        }
        changed = true;
    }
    if (changed && !SaveOptions(options)) {
        std::fprintf(stderr, "%s",
                     quillet::Tr("tavrel-cli settings: the settings could not be written\n"));
        return kFailure;
    }
    const TAppOptions shown = changed ? LoadOptions() : options;
    if (shown.PasswordUnreadable) std::fprintf(stderr, "%s\n", kPasswordUnreadableMessage);
    (json ? ShowJson : Show)(shown);
    return kOk;
}

}  // namespace

const Command kSettingsCommand{
    "settings",
    "[--org-name S] [--org-inn N] [--person S] [--phone S] [--email ADDR] [--port P] "
    "[--smtp-host H] [--smtp-port N] [--smtp-tls on|off] [--smtp-user U] [--password-stdin] "
    "[--mail-to ADDR] [--ca-file FILE] [--store-url URL] [--store-auto on|off] "
    "[--store-password-stdin] [--json]",
    N_("shows or sets the settings: service centre, contacts, port, mail server, store"),
    N_("Without options shows the settings; with options sets those values and keeps the\n"
    "others (the window uses the same settings).\n"
    "  --org-name S  --org-inn N       service centre and its taxpayer number\n"
    "  --person S  --phone S  --email ADDR   technician and contacts (the mail's sender)\n"
    "  --port P                        port of the drive (see Ports below)\n"
    "Mail server for saved reports (tavrel-cli save --send-mail, the save dialog):\n"
    "  --smtp-host H  --smtp-port N    server name or address and port\n"
    "  --smtp-tls on|off               on: TLS from the first byte (SMTPS, usually 465);\n"
    "                                  off: plain SMTP upgraded with STARTTLS (usually\n"
    "                                  587); a server without STARTTLS is refused: the\n"
    "                                  password and the report never go in clear\n"
    "  --smtp-user U                   login name\n"
    "  --password-stdin                the password: typed without echo at the terminal,\n"
    "                                  or the first line of standard input; an empty line\n"
    "                                  removes it. Stored encrypted, never shown.\n"
    "  --mail-to ADDR                  where reports go; several as a mail program writes\n"
    "                                  them: '\"Ivanov, I.\" <i@x.org>, b@example.org'\n"
    "  --ca-file FILE                  PEM file of the authority that issued the server's\n"
    "                                  certificate (a private or self-signed one); \"\"\n"
    "                                  returns to the system's trusted roots. The\n"
    "                                  certificate is always checked.\n"
    "  --store-url URL                 the archive store: a SQLite file (kept by its\n"
    "                                  absolute path) or a PostgreSQL connection string\n"
    "                                  without a password (empty: the SQLite file\n"
    "                                  ~/.local/share/Tavrel/store.sqlite)\n"
    "  --store-auto on|off             on: every downloaded archive and saved report is\n"
    "                                  also kept in the store (the default)\n"
    "  --store-password-stdin          the PostgreSQL password, read as --password-stdin\n"
    "                                  reads. Stored encrypted with the store it is for\n"
    "                                  (host, port, database, user of --store-url) and\n"
    "                                  sent to no other; PGPASSWORD wins. Never shown.\n"
    "  --json                          the settings as one JSON object (docs/cli-json.md);\n"
    "                                  no password is ever part of it\n"),
    RunSettings};

}  // namespace tavrel::cli
