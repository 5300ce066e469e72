// The settings store of Linux: QSettings in its native format (an INI file under the user's
// config folder), with the key file of the password seal beside it; both the user's alone.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <memory>
#include <optional>

#include "settings_store.h"

namespace tavrel::settings_store {
namespace {

using settings::StoredValue;
using settings::StoredValues;
using settings::Value;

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

std::string KeyFilePath() {
    return KeyPath(*OpenStore());
}

StoredValues Load() {
    const auto s = OpenStore();
    KeepPrivate(*s, false);
    return ReadValues(*s);
}

bool Save(const StoredValues& values) {
    const auto s = OpenStore();
    KeepPrivate(*s, true);
    WriteValues(*s, values);
    s->sync();
    return s->status() == QSettings::NoError;
}

}  // namespace tavrel::settings_store
