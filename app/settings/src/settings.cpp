#include "tavrel/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <memory>
#include <optional>

#include "tavrel/settings/password_seal.h"
#include "tavrel/settings/stored_values.h"

namespace tavrel {
namespace {

using settings::StoredValue;
using settings::StoredValues;
using settings::Value;

// The settings store: HKCU\Software\Tavrel\CurrentVersion on Windows, an INI file under the
// user's config folder elsewhere.
std::unique_ptr<QSettings> OpenStore() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Tavrel",
                                       "CurrentVersion");
}

// The settings file and its folder (which holds the key of the sealed passwords too) are the
// user's alone: made so, and made so again when found looser. The file is made before QSettings
// first writes it, which then keeps its mode.
void KeepPrivate(const QSettings& s, bool create) {
    const QFileInfo file(s.fileName());
    const QString folder = file.absolutePath();
    if (create && !QDir().exists(folder)) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (create && !file.exists()) QFile(file.absoluteFilePath()).open(QIODevice::WriteOnly);
    constexpr auto kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    for (const QString& path : {folder, file.absoluteFilePath()}) {
        const QFileInfo info(path);
        if (!info.exists() || info.isSymLink() || (info.permissions() & kOthers) == 0) continue;
        QFile::setPermissions(path, info.permissions() & ~kOthers);
    }
}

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

std::string KeyPath(const QSettings& s) {
    return QFileInfo(s.fileName()).absolutePath().toStdString() + "/tavrel.key";
}

QString Path(Value value) {
    return QString::fromStdString(settings::PathOf(value));
}

// Reading: each value on its own; nullopt when it is missing or of the wrong kind.
std::optional<StoredValue> ReadText(const QSettings& s, Value value) {
    const QVariant v = s.value(Path(value));
    if (!v.isValid()) return std::nullopt;
    // An INI line with an unquoted comma reads as a list: it was one text to the user.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(", ").toStdString();
    if (!v.canConvert<QString>()) return std::nullopt;
    return v.toString().toStdString();
}

std::optional<StoredValue> ReadNumber(const QSettings& s, Value value) {
    const QVariant v = s.value(Path(value));
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!v.isValid() || !ok) return std::nullopt;
    return settings::AcceptNumber(value, n);
}

StoredValues ReadValues(const QSettings& s) {
    StoredValues values;
    for (std::size_t i = 0; i < settings::kValueCount; ++i) {
        const auto value = static_cast<Value>(i);
        values[i] = settings::NameOf(value).type == settings::ValueType::Text
                        ? ReadText(s, value)
                        : ReadNumber(s, value);
    }
    return values;
}

void WriteValues(QSettings& s, const StoredValues& values) {
    for (std::size_t i = 0; i < settings::kValueCount; ++i) {
        if (!values[i]) continue;
        const QString path = Path(static_cast<Value>(i));
        if (const auto* text = std::get_if<std::string>(&*values[i])) {
            s.setValue(path, QString::fromStdString(*text));
        } else {
            s.setValue(path, static_cast<qlonglong>(std::get<std::int64_t>(*values[i])));
        }
    }
}

}  // namespace

TAppOptions LoadOptions() {
    const auto s = OpenStore();
    KeepPrivate(*s, false);
    const StoredValues v = ReadValues(*s);
    auto text = [&](Value value) { return settings::TextOr(v, value); };
    auto number = [&](Value value) { return settings::NumberOr(v, value); };
    // A sealed password that does not open reads empty.
    auto password = [&](Value value) {
        return settings::OpenPassword(KeyPath(*s), settings::PathOf(value), text(value));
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
    const auto stored = ReadText(*OpenStore(), Value::Port);
    if (!stored) return std::nullopt;
    const std::string port = std::get<std::string>(*stored);
    if (port.empty()) return std::nullopt;
    return port;
}

bool SaveOptions(const TAppOptions& o) {
    const auto s = OpenStore();
    KeepPrivate(*s, true);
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
            stored = settings::SealPassword(KeyPath(*s), settings::PathOf(value), password);
        }
        sealed = sealed && stored;
        if (stored) settings::At(v, value) = *stored;
    };
    seal(Value::Password, o.Password);
    if (o.PasswordUnreadable && o.Password.empty()) settings::At(v, Value::Password).reset();
    seal(Value::StorePassword, StorePasswordToSeal(o));

    WriteValues(*s, v);
    s->sync();
    return sealed && s->status() == QSettings::NoError;
}

}  // namespace tavrel
