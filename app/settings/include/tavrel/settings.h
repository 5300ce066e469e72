// The application settings shared by the window and the command-line tool.
//
// Stored on Linux with QSettings in the native format for organisation "Tavrel", application
// "CurrentVersion" (the INI file ~/.config/Tavrel/CurrentVersion.conf), on Windows in the registry
// key HKEY_CURRENT_USER\SOFTWARE\Tavrel\CurrentVersion, in the groups (keys) "General", "cmn",
// "eml" and "store" (the names and types: tavrel/settings/stored_values.h). The SMTP and store
// passwords are stored sealed for the user (tavrel/settings/password_seal.h: on Linux AES-256-GCM
// with a key file readable only by the user, "tavrel.key" beside the settings file, created on
// first use; on Windows DPAPI); a password found stored as plain text is still read.
//
// Not thread-safe with itself: load and save from one thread (the window's or the tool's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "linkor/commands.h"
#include "quillet/types.h"
#include "tavrel/documents/certificate.h"

namespace tavrel {

struct TAppOptions {
    // "General"
    std::string OrgCTOName, OrgCTOINN, ContactPhone, ContactEMail, ContactPerson;
    std::string FontName, ResultFolder;
    uchar FontSize = 0;
    // Not stored: the serial interface (always 1).
    uchar IntfKind = 1;
    // "cmn"
    std::string Port = "COM1";
    // "CertConst": the certificate constant as 64 hexadecimal digits; a value that is not
    // exactly that reads as the default.
    documents::CertificateConstant CertConst = documents::kDefaultCertificateConstant;
    // "ServiceByte": the first request byte of the drive's memory-statistics command, which the
    // drive checks; a value that is not a number 0..255 reads as the default.
    uchar ServiceByte = linkor::kDefaultServiceByte;
    // "FullDocuments": the archive download after a test keeps whole documents (receipts with
    // their items), not their summaries.
    bool FullDocuments = false;
    // "eml"
    bool SendEMail = false;
    bool SSL = false;
    std::string Host;
    std::int32_t SmtpPort = 0;  // stored as "Port"
    std::string UserId;
    std::string Password;  // stored encrypted
    std::string MsgTo;
    // "CAFile": PEM file of the certificate authorities that vouch for the mail server (a
    // private or self-signed certificate); empty: the system's trusted roots.
    std::string CAFile;
    // "store": the archive store. Url is a SQLite file or a libpq connection string (empty: the
    // default SQLite file); Auto keeps every downloaded archive and saved report in it; the
    // PostgreSQL password is stored sealed like the SMTP password.
    std::string StoreUrl;
    bool StoreAuto = true;
    std::string StorePassword;
    // The store the password belongs to, as a ~/.pgpass line names it ("host:port:dbname:user",
    // store::PasswordScope), sealed with it: the password goes to no other server. nullopt for a
    // password saved by an earlier build: it belongs to the store of StoreUrl.
    std::optional<std::string> StorePasswordFor;

    // Not stored: the stored password could not be opened (key file lost or damaged, value
    // changed). Password then reads empty, and SaveOptions keeps the stored value instead of
    // writing the empty one over it, until Password is set again (or this is cleared to remove
    // the stored value on purpose).
    bool PasswordUnreadable = false;

    friend bool operator==(const TAppOptions&, const TAppOptions&) = default;
};

// Reads the settings. Every value that is missing or cannot be read (not a number where one is
// expected, out of range) takes its default on its own; the others are read. A stored password
// that cannot be decrypted reads empty and sets PasswordUnreadable. IntfKind is always 1.
TAppOptions LoadOptions();

// The port the settings name, when they name one: nothing while no port was ever stored (or an
// empty one was). The default "COM1" of TAppOptions is a placeholder, not the user's choice: a
// command that reaches for a drive without a port asks for one instead of trying it.
std::optional<std::string> ChosenPort();

// What to tell the user, once, when PasswordUnreadable is set.
inline constexpr const char* kPasswordUnreadableMessage =
    "Сохраненный пароль почтового сервера не удалось открыть: файл ключа tavrel.key утерян или "
    "поврежден. Почта не будет отправлена, пока пароль не введен заново.";

// Writes every stored value. The password is written last, sealed; with PasswordUnreadable set
// and Password empty the stored password is left as it is. False when a value could not be
// written (the password when its key file cannot be made, the settings file when it cannot be
// written); the other values are kept.
bool SaveOptions(const TAppOptions& options);

}  // namespace tavrel
