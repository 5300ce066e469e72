#include "tavrel/settings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <limits>
#include <memory>
#include <optional>

#include "password_seal.h"

namespace tavrel {
namespace {

// The settings store: HKCU\Software\Tavrel\CurrentVersion on Windows, an INI file under the
// user's config folder elsewhere.
std::unique_ptr<QSettings> OpenStore() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Tavrel",
                                       "CurrentVersion");
}

std::string KeyPath(const QSettings& s) {
    return QFileInfo(s.fileName()).absolutePath().toStdString() + "/tavrel.key";
}

// Reading: each value on its own; nullopt when it is missing or of the wrong kind.
std::optional<std::string> ReadText(const QSettings& s, const char* name) {
    const QVariant v = s.value(name);
    if (!v.isValid()) return std::nullopt;
    // An INI line with an unquoted comma reads as a list: it was one text to the user.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(", ").toStdString();
    if (!v.canConvert<QString>()) return std::nullopt;
    return v.toString().toStdString();
}

template <typename T>
std::optional<T> ReadInt(const QSettings& s, const char* name) {
    const QVariant v = s.value(name);
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!v.isValid() || !ok || n < std::numeric_limits<T>::min() ||
        n > std::numeric_limits<T>::max()) {
        return std::nullopt;
    }
    return static_cast<T>(n);
}

template <typename T>
void Read(T& field, std::optional<T> value) {
    if (value) field = *value;
}

}  // namespace

TAppOptions LoadOptions() {
    TAppOptions o;  // the defaults
    const auto s = OpenStore();

    s->beginGroup("General");
    Read(o.OrgCTOName, ReadText(*s, "OrgCTOName"));
    Read(o.OrgCTOINN, ReadText(*s, "OrgCTOINN"));
    Read(o.ContactPhone, ReadText(*s, "ContactPhone"));
    Read(o.ContactEMail, ReadText(*s, "ContactEMail"));
    Read(o.ContactPerson, ReadText(*s, "ContactPerson"));
    Read(o.FontName, ReadText(*s, "FontName"));
    Read(o.ResultFolder, ReadText(*s, "ResultFolder"));
    Read(o.FontSize, ReadInt<uchar>(*s, "FontSize"));
    s->endGroup();

    s->beginGroup("cmn");
    Read(o.Port, ReadText(*s, "Port"));
    if (auto v = ReadText(*s, "CertConst")) documents::ParseCertificateConstant(*v, o.CertConst);
    Read(o.ServiceByte, ReadInt<uchar>(*s, "ServiceByte"));
    s->endGroup();

    s->beginGroup("eml");
    if (auto v = ReadInt<std::int64_t>(*s, "SendEMail")) o.SendEMail = *v != 0;
    if (auto v = ReadInt<std::int64_t>(*s, "SSL")) o.SSL = *v != 0;
    Read(o.Host, ReadText(*s, "Host"));
    Read(o.SmtpPort, ReadInt<std::int32_t>(*s, "Port"));
    Read(o.UserId, ReadText(*s, "UserId"));
    if (auto stored = ReadText(*s, "Password")) {
        const auto opened = settings_detail::OpenPassword(KeyPath(*s), *stored);
        Read(o.Password, opened);
        o.PasswordUnreadable = !opened;
    }
    Read(o.MsgTo, ReadText(*s, "MsgTo"));
    Read(o.CAFile, ReadText(*s, "CAFile"));
    s->endGroup();

    s->beginGroup("store");
    Read(o.StoreUrl, ReadText(*s, "Url"));
    if (auto v = ReadInt<std::int64_t>(*s, "Auto")) o.StoreAuto = *v != 0;
    if (auto stored = ReadText(*s, "Password")) {
        Read(o.StorePassword, settings_detail::OpenPassword(KeyPath(*s), *stored));
    }
    s->endGroup();

    o.IntfKind = 1;
    return o;
}

bool SaveOptions(const TAppOptions& o) {
    const auto s = OpenStore();
    auto text = [&](const char* name, const std::string& value) {
        s->setValue(name, QString::fromStdString(value));
    };

    s->beginGroup("General");
    text("OrgCTOName", o.OrgCTOName);
    text("OrgCTOINN", o.OrgCTOINN);
    text("ContactPhone", o.ContactPhone);
    text("ContactEMail", o.ContactEMail);
    text("ContactPerson", o.ContactPerson);
    text("ResultFolder", o.ResultFolder);
    text("FontName", o.FontName);
    s->setValue("FontSize", static_cast<int>(o.FontSize));
    s->endGroup();

    s->beginGroup("cmn");
    text("Port", o.Port);
    text("CertConst", documents::FormatCertificateConstant(o.CertConst));
    s->setValue("ServiceByte", static_cast<int>(o.ServiceByte));
    s->endGroup();

    s->beginGroup("eml");
    s->setValue("SendEMail", o.SendEMail ? 1 : 0);
    s->setValue("SSL", o.SSL ? 1 : 0);
    s->setValue("Port", o.SmtpPort);
    text("Host", o.Host);
    text("UserId", o.UserId);
    text("MsgTo", o.MsgTo);
    text("CAFile", o.CAFile);
    // An empty password needs no key; any other is stored sealed or not at all. A stored one
    // that could not be opened stays: an empty value would destroy it for good.
    std::optional<std::string> sealed = std::string();
    if (!o.Password.empty()) sealed = settings_detail::SealPassword(KeyPath(*s), o.Password);
    if (sealed && !(o.PasswordUnreadable && o.Password.empty())) text("Password", *sealed);
    s->endGroup();

    s->beginGroup("store");
    text("Url", o.StoreUrl);
    s->setValue("Auto", o.StoreAuto ? 1 : 0);
    std::optional<std::string> storeSealed = std::string();
    if (!o.StorePassword.empty())
        storeSealed = settings_detail::SealPassword(KeyPath(*s), o.StorePassword);
    if (storeSealed) text("Password", *storeSealed);
    s->endGroup();

    s->sync();
    return sealed && storeSealed && s->status() == QSettings::NoError;
}

}  // namespace tavrel
