// TAppOptions to and from the table of stored values; the store itself is the system's
// (settings_store.h).
#include "tavrel/settings.h"

#include "settings_store.h"
#include "tavrel/settings/password_seal.h"
#include "tavrel/settings/stored_values.h"

namespace tavrel {

using settings::StoredValue;
using settings::StoredValues;
using settings::Value;

namespace {

// The store password is sealed with the store it belongs to: "\x01for <scope>\n<password>".
constexpr std::string_view kScopeMark = "\x01for ";

void OpenStorePassword(const std::string& opened, TAppOptions& o) {
    o.StorePassword = opened;
    o.StorePasswordFor.reset();
    if (!opened.starts_with(kScopeMark)) return;
    const std::size_t end = opened.find('\n');
    if (end == std::string::npos) return;
    o.StorePasswordFor = opened.substr(kScopeMark.size(), end - kScopeMark.size());
    o.StorePassword = opened.substr(end + 1);
}

std::string StorePasswordToSeal(const TAppOptions& o) {
    if (o.StorePassword.empty() || !o.StorePasswordFor) return o.StorePassword;
    return std::string(kScopeMark) + *o.StorePasswordFor + "\n" + o.StorePassword;
}

}  // namespace

TAppOptions LoadOptions() {
    const std::string keyPath = settings_store::KeyFilePath();
    const StoredValues v = settings_store::Load();
    auto text = [&](Value value) { return settings::TextOr(v, value); };
    auto number = [&](Value value) { return settings::NumberOr(v, value); };
    // A sealed password that does not open reads empty.
    auto password = [&](Value value) {
        return settings::OpenPassword(keyPath, settings::PathOf(value), text(value));
    };

    TAppOptions o;
    o.OrgCTOName = text(Value::OrgCTOName);
    o.OrgCTOINN = text(Value::OrgCTOINN);
    o.ContactPhone = text(Value::ContactPhone);
    o.ContactEMail = text(Value::ContactEMail);
    o.ContactPerson = text(Value::ContactPerson);
    o.FontName = text(Value::FontName);
    o.ResultFolder = text(Value::ResultFolder);
    o.FontSize = static_cast<uchar>(number(Value::FontSize));

    o.Port = text(Value::Port);
    documents::ParseCertificateConstant(text(Value::CertConst), o.CertConst);  // else the default
    o.ServiceByte = static_cast<uchar>(number(Value::ServiceByte));
    o.FullDocuments = number(Value::FullDocuments) != 0;

    o.SendEMail = number(Value::SendEMail) != 0;
    o.SSL = number(Value::SSL) != 0;
    o.Host = text(Value::Host);
    o.SmtpPort = static_cast<std::int32_t>(number(Value::SmtpPort));
    o.UserId = text(Value::UserId);
    const auto opened = password(Value::Password);
    o.Password = opened.value_or("");
    o.PasswordUnreadable = !opened;
    o.MsgTo = text(Value::MsgTo);
    o.CAFile = text(Value::CAFile);

    o.StoreUrl = text(Value::StoreUrl);
    o.StoreAuto = number(Value::StoreAuto) != 0;
    OpenStorePassword(password(Value::StorePassword).value_or(""), o);

    o.IntfKind = 1;
    return o;
}

std::optional<std::string> ChosenPort() {
    // The built-in default (COM1) is no choice: only a port the user stored counts.
    StoredValues v = settings_store::Load();
    const auto& stored = settings::At(v, Value::Port);
    if (!stored) return std::nullopt;
    const auto* port = std::get_if<std::string>(&*stored);
    if (port == nullptr || port->empty()) return std::nullopt;
    return *port;
}

bool SaveOptions(const TAppOptions& o) {
    const std::string keyPath = settings_store::KeyFilePath();
    StoredValues v;
    auto set = [&](Value value, StoredValue stored) { settings::At(v, value) = std::move(stored); };
    set(Value::OrgCTOName, o.OrgCTOName);
    set(Value::OrgCTOINN, o.OrgCTOINN);
    set(Value::ContactPhone, o.ContactPhone);
    set(Value::ContactEMail, o.ContactEMail);
    set(Value::ContactPerson, o.ContactPerson);
    set(Value::FontName, o.FontName);
    set(Value::ResultFolder, o.ResultFolder);
    set(Value::FontSize, std::int64_t{o.FontSize});

    set(Value::Port, o.Port);
    set(Value::CertConst, documents::FormatCertificateConstant(o.CertConst));
    set(Value::ServiceByte, std::int64_t{o.ServiceByte});
    set(Value::FullDocuments, std::int64_t{o.FullDocuments ? 1 : 0});

    set(Value::SendEMail, std::int64_t{o.SendEMail ? 1 : 0});
    set(Value::SSL, std::int64_t{o.SSL ? 1 : 0});
    set(Value::Host, o.Host);
    set(Value::SmtpPort, std::int64_t{o.SmtpPort});
    set(Value::UserId, o.UserId);
    set(Value::MsgTo, o.MsgTo);
    set(Value::CAFile, o.CAFile);

    set(Value::StoreUrl, o.StoreUrl);
    set(Value::StoreAuto, std::int64_t{o.StoreAuto ? 1 : 0});

    // An empty password needs no key; any other is stored sealed or not at all (then saving
    // fails). A stored one that could not be opened stays: an empty value would destroy it for
    // good.
    bool sealed = true;
    auto seal = [&](Value value, const std::string& password) {
        std::optional<std::string> stored = std::string();
        if (!password.empty()) {
            stored = settings::SealPassword(keyPath, settings::PathOf(value), password);
        }
        sealed = sealed && stored;
        if (stored) settings::At(v, value) = *stored;
    };
    seal(Value::Password, o.Password);
    if (o.PasswordUnreadable && o.Password.empty()) settings::At(v, Value::Password).reset();
    seal(Value::StorePassword, StorePasswordToSeal(o));

    const bool written = settings_store::Save(v);
    return sealed && written;
}

}  // namespace tavrel
