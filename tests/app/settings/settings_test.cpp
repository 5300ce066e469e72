/*
 * Saves and loads TAppOptions through a real QSettings file in a temporary folder and compares
 * what comes back with what was put in. SaveOptions and LoadOptions are the calls under test,
 * while Raw() opens the same file beside them to inspect stored values or plant bad ones. Both
 * passwords are sealed with a key file next to the settings, so many tests damage, remove or
 * restore that file between a save and a load. PasswordUnreadable carries the outcome of a failed
 * opening from a load into the next save, which then decides whether the stored text is kept.
 */
#include "tavrel/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <string>

namespace {

using tavrel::TAppOptions;

// Every test gets its own empty config folder.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The paths must be set before the first QSettings object is made, since setPath does not
        // affect existing ones. Without this the tests would read and overwrite the real settings
        // of the user running them.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }

    // Each call makes a new object. When used as a temporary, as in Raw().setValue(...), it is
    // destroyed at the end of the statement and its change is written out then, ready for the next
    // LoadOptions.
    static QSettings Raw() {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Tavrel", "CurrentVersion");
    }
    // The bytes of the file as they are on disk, without QSettings decoding them. A file that
    // cannot be opened gives an empty text, in which no search finds anything.
    std::string FileText() {
        QFile f(Raw().fileName());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll().toStdString();
    }
    std::string KeyPath() { return dir_.path().toStdString() + "/Tavrel/tavrel.key"; }

    // Quotes, commas, semicolons, equals signs, spaces and Cyrillic letters are here on purpose:
    // they are what an INI file has to escape or quote to give back unchanged.
    static TAppOptions Filled() {
        TAppOptions o;
        o.OrgCTOName = "ООО \"Ромашка\", филиал №2";
        o.OrgCTOINN = "7707083893";
        o.ContactPhone = "+7 (495) 123-45-67";
        o.ContactEMail = "cto@example.ru";
        o.ContactPerson = "Иванов И.И.";
        o.FontName = "DejaVu Sans Mono";
        o.ResultFolder = "/home/tech/Отчеты/";
        o.FontSize = 11;
        o.Port = "/dev/ttyUSB0";
        o.SendEMail = true;
        o.SSL = true;
        o.Host = "smtp.example.ru";
        o.SmtpPort = 465;
        o.UserId = "tech";
        o.Password = "s3cr3t Пароль=;,";
        o.MsgTo = "service@example.ru";
        o.CAFile = "/etc/tavrel/Частный УЦ.pem";
        o.StoreUrl = "host=store.example.ru dbname=tavrel user=tech";
        o.StoreAuto = false;
        o.StorePassword = "pg-Пароль";
        return o;
    }

    QTemporaryDir dir_;
};

TEST_F(Settings, FreshFolderGivesTheDefaults) {
    const TAppOptions o = tavrel::LoadOptions();
    // Compares all that the equality of TAppOptions covers; the lines below pin the default values
    // themselves, which a changed default would otherwise alter on both sides.
    EXPECT_EQ(o, TAppOptions{});
    EXPECT_EQ(o.Port, "COM1");
    EXPECT_EQ(o.FontSize, 0);
    EXPECT_EQ(o.SmtpPort, 0);
    EXPECT_FALSE(o.SendEMail || o.SSL);
    EXPECT_EQ(o.IntfKind, 1);
    EXPECT_FALSE(QFile::exists(Raw().fileName()));  // loading writes nothing
}

TEST_F(Settings, SavedValuesComeBack) {
    ASSERT_TRUE(tavrel::SaveOptions(Filled()));
    EXPECT_EQ(tavrel::LoadOptions(), Filled());
    // The groups and names other tools of the service centre know.
    QSettings raw = Raw();
    EXPECT_EQ(raw.value("General/ContactPerson").toString().toStdString(), "Иванов И.И.");
    EXPECT_EQ(raw.value("cmn/Port").toString().toStdString(), "/dev/ttyUSB0");
    // eml/Port is SmtpPort and cmn/Port is the device in Port; the group alone tells them apart.
    EXPECT_EQ(raw.value("eml/Port").toInt(), 465);
    EXPECT_EQ(raw.value("eml/SendEMail").toInt(), 1);
    EXPECT_EQ(raw.value("eml/CAFile").toString().toStdString(), "/etc/tavrel/Частный УЦ.pem");
}

TEST_F(Settings, DefaultsSaveAndLoadUnchanged) {
    ASSERT_TRUE(tavrel::SaveOptions(TAppOptions{}));
    EXPECT_EQ(tavrel::LoadOptions(), TAppOptions{});
    EXPECT_FALSE(QFile::exists(QString::fromStdString(KeyPath())));  // no password, no key
}

TEST_F(Settings, UnreadableValuesFallBackOneByOne) {
    ASSERT_TRUE(tavrel::SaveOptions(Filled()));
    {
        // The inner scope destroys this object before LoadOptions runs, so the planted values are
        // written out by then.
        QSettings raw = Raw();
        raw.setValue("General/FontSize", "large");
        // The largest signed 32-bit number is 2147483647, so this one must be refused and not cut
        // down to its low bits.
        raw.setValue("eml/Port", "99999999999");  // beyond 32 bits
        raw.setValue("eml/SendEMail", "yes");
        raw.remove("cmn/Port");
        // QSettings reads an unquoted comma in an INI value as a list. Loading joins the parts
        // again with a comma and a space, so "smtp" and "example" give "smtp, example".
        raw.setValue("eml/Host", QStringList{"smtp", "example"});  // an unquoted comma
    }
    TAppOptions expected = Filled();
    expected.FontSize = 0;
    expected.SmtpPort = 0;
    expected.SendEMail = false;
    expected.Port = "COM1";
    expected.Host = "smtp, example";
    EXPECT_EQ(tavrel::LoadOptions(), expected);

    // A font size has to fit 0 to 255: 300 is above the range and the -1 below is under it, and
    // both give the default 0.
    Raw().setValue("General/FontSize", 300);  // not a byte
    EXPECT_EQ(tavrel::LoadOptions().FontSize, 0);
    Raw().setValue("General/FontSize", "-1");
    EXPECT_EQ(tavrel::LoadOptions().FontSize, 0);
}

TEST_F(Settings, PasswordIsSealedOnDisk) {
    ASSERT_TRUE(tavrel::SaveOptions(Filled()));
    const std::string file = FileText();
    ASSERT_FALSE(file.empty());
    // The ASCII part of the password is enough to look for, and it does not depend on how the file
    // encodes Cyrillic letters.
    EXPECT_EQ(file.find("s3cr3t"), std::string::npos);
    const std::string stored = Raw().value("eml/Password").toString().toStdString();
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with the prefix.
    EXPECT_EQ(stored.rfind("aesgcm1:", 0), 0u);

    struct stat st;
    ASSERT_EQ(::stat(KeyPath().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions: read
    // and write for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    // A fresh nonce every time: the same password never gives the same stored text.
    ASSERT_TRUE(tavrel::SaveOptions(Filled()));
    EXPECT_NE(Raw().value("eml/Password").toString().toStdString(), stored);
    EXPECT_EQ(tavrel::LoadOptions().Password, Filled().Password);
}

TEST_F(Settings, StorePasswordIsSealedOnDiskToo) {
    ASSERT_TRUE(tavrel::SaveOptions(Filled()));
    // The hyphen is not in the standard Base64 alphabet, so the sealed text cannot contain "pg-"
    // by chance.
    EXPECT_EQ(FileText().find("pg-"), std::string::npos);
    EXPECT_EQ(Raw().value("store/Password").toString().toStdString().rfind("aesgcm1:", 0), 0u);
    EXPECT_EQ(Raw().value("store/Url").toString().toStdString(), Filled().StoreUrl);
    EXPECT_EQ(tavrel::LoadOptions().StorePassword, Filled().StorePassword);
}

// Each password is sealed for its own setting: the mail password copied over the store
// password does not open there, and the other way round.
TEST_F(Settings, SealedPasswordOpensOnlyUnderItsOwnSetting) {
    ASSERT_TRUE(tavrel::SaveOptions(Filled()));
    // Both values are taken before either is overwritten; the second swap needs the original store
    // password after its place has been given away.
    const QVariant mail = Raw().value("eml/Password");
    const QVariant store = Raw().value("store/Password");
    Raw().setValue("store/Password", mail);
    EXPECT_EQ(tavrel::LoadOptions().StorePassword, "");
    Raw().setValue("eml/Password", store);
    const TAppOptions o = tavrel::LoadOptions();
    EXPECT_EQ(o.Password, "");
    EXPECT_TRUE(o.PasswordUnreadable);
}

TEST_F(Settings, PasswordStoredAsPlainTextIsStillRead) {
    // A value without a seal's prefix is taken as the password itself, so no key file is needed
    // here.
    Raw().setValue("eml/Password", "plain-old");
    EXPECT_EQ(tavrel::LoadOptions().Password, "plain-old");
}

TEST_F(Settings, SealedPasswordThatDoesNotOpenIsEmpty) {
    ASSERT_TRUE(tavrel::SaveOptions(Filled()));
    const QString stored = Raw().value("eml/Password").toString();

    // One changed character of the sealed bytes (inside the nonce).
    QString changed = stored;
    // The prefix "aesgcm1:" is 8 characters long, so this is the sixth Base64 character after it.
    // Characters 4 to 7 of the Base64 text encode bytes 3 to 5, which lie within the 12-byte
    // nonce.
    const qsizetype at = 8 + 5;
    // Picks a letter that surely differs and still is valid Base64, so the opening fails on the
    // changed bytes and not on decoding.
    changed[at] = changed[at] == QChar('A') ? QChar('B') : QChar('A');
    Raw().setValue("eml/Password", changed);
    TAppOptions o = tavrel::LoadOptions();
    EXPECT_EQ(o.Password, "");
    EXPECT_TRUE(o.PasswordUnreadable);
    EXPECT_EQ(o.MsgTo, Filled().MsgTo);  // the rest is read

    Raw().setValue("eml/Password", "aesgcm1:not base64!");
    EXPECT_EQ(tavrel::LoadOptions().Password, "");
    EXPECT_TRUE(tavrel::LoadOptions().PasswordUnreadable);

    // The key file gone: the stored password cannot be opened.
    Raw().setValue("eml/Password", stored);
    // The intact text was put back first, which leaves the missing key as the only reason for the
    // failure.
    ASSERT_EQ(std::remove(KeyPath().c_str()), 0);
    EXPECT_EQ(tavrel::LoadOptions().Password, "");
    EXPECT_TRUE(tavrel::LoadOptions().PasswordUnreadable);

    // Nothing stored, or an empty value: nothing to report.
    Raw().setValue("eml/Password", "");
    EXPECT_FALSE(tavrel::LoadOptions().PasswordUnreadable);
    Raw().remove("eml/Password");
    EXPECT_FALSE(tavrel::LoadOptions().PasswordUnreadable);
}

// The window loads the settings, the user changes something else, the window saves: a password
// that could not be opened must survive that round, and open again once the key is back.
TEST_F(Settings, DamagedKeyFileNeverWipesTheStoredPassword) {
    ASSERT_TRUE(tavrel::SaveOptions(Filled()));
    const QString stored = Raw().value("eml/Password").toString();
    QFile key(QString::fromStdString(KeyPath()));
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    // Kept so that the very same key can be put back later; a newly made one would not open the
    // stored text.
    const QByteArray goodKey = key.readAll();
    key.close();
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write("damaged");
    key.close();

    TAppOptions loaded = tavrel::LoadOptions();
    ASSERT_TRUE(loaded.PasswordUnreadable);
    loaded.MsgTo = "other@example.ru";
    // Password is empty and PasswordUnreadable is set, which tells the save to leave the stored
    // text as it is. The damaged key does not make it fail, unlike a save that has a new password
    // to seal.
    EXPECT_TRUE(tavrel::SaveOptions(loaded));
    EXPECT_EQ(Raw().value("eml/Password").toString(), stored);
    EXPECT_EQ(tavrel::LoadOptions().MsgTo, "other@example.ru");

    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write(goodKey);
    key.close();
    const TAppOptions repaired = tavrel::LoadOptions();
    EXPECT_EQ(repaired.Password, Filled().Password);
    EXPECT_FALSE(repaired.PasswordUnreadable);
}

// An unreadable password leaves the file in two ways. A new non-empty password replaces it even
// though the flag is still set, and an empty one with the flag cleared removes it. An empty
// password with the flag set keeps the stored text.
TEST_F(Settings, UnreadablePasswordIsReplacedOrRemovedOnlyOnPurpose) {
    ASSERT_TRUE(tavrel::SaveOptions(Filled()));
    ASSERT_EQ(std::remove(KeyPath().c_str()), 0);  // a new key is made for the new password

    TAppOptions o = tavrel::LoadOptions();
    ASSERT_TRUE(o.PasswordUnreadable);
    o.Password = "new-secret";
    ASSERT_TRUE(tavrel::SaveOptions(o));
    o = tavrel::LoadOptions();
    EXPECT_EQ(o.Password, "new-secret");
    EXPECT_FALSE(o.PasswordUnreadable);

    ASSERT_EQ(std::remove(KeyPath().c_str()), 0);
    o = tavrel::LoadOptions();
    ASSERT_TRUE(o.PasswordUnreadable);
    o.PasswordUnreadable = false;  // removed on purpose
    ASSERT_TRUE(tavrel::SaveOptions(o));
    EXPECT_EQ(Raw().value("eml/Password").toString(), QString());
    EXPECT_FALSE(tavrel::LoadOptions().PasswordUnreadable);
}

// A missing key file may be made anew, but one of the wrong length is left alone: it may still be
// repaired, and replacing it would lose what was sealed under it. The save reports failure instead
// of writing the password in the clear.
TEST_F(Settings, BrokenKeyFileIsNeverReplacedAndNoPasswordIsWritten) {
    ASSERT_TRUE(tavrel::SaveOptions(Filled()));
    {
        QFile key(QString::fromStdString(KeyPath()));
        ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
        key.write("short");
    }
    TAppOptions o = Filled();
    o.Password = "new-secret";
    EXPECT_FALSE(tavrel::SaveOptions(o));
    EXPECT_EQ(FileText().find("new-secret"), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat(KeyPath().c_str(), &st), 0);
    // Still the 5 bytes of "short", so the failed save did not touch the key file.
    EXPECT_EQ(st.st_size, 5);
}

TEST_F(Settings, KeyFileOthersCouldReadIsMadePrivate) {
    ASSERT_TRUE(tavrel::SaveOptions(Filled()));
    ASSERT_EQ(::chmod(KeyPath().c_str(), 0644), 0);
    // Loading is the only call between the chmod and the check, so it is the load that narrows the
    // mode from 0644 to 0600, and it still opens the password.
    EXPECT_EQ(tavrel::LoadOptions().Password, Filled().Password);
    struct stat st;
    ASSERT_EQ(::stat(KeyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Settings, CertificateConstantIsHexAndFallsBackToTheDefault) {
    TAppOptions o = Filled();
    o.CertConst.fill(0xA5);
    ASSERT_TRUE(tavrel::SaveOptions(o));
    EXPECT_EQ(tavrel::LoadOptions().CertConst, o.CertConst);
    std::string hex;
    // 32 bytes of 0xA5 are stored as 64 upper-case hex digits.
    for (int i = 0; i < 32; ++i) hex += "A5";
    EXPECT_EQ(Raw().value("cmn/CertConst").toString().toStdString(), hex);

    // "A5" is valid hex but only one byte long, so the length counts as well as the digits. A
    // short value is not padded; the whole default is used.
    for (const char* bad : {"A5", "not hex at all", ""}) {
        Raw().setValue("cmn/CertConst", bad);
        EXPECT_EQ(tavrel::LoadOptions().CertConst, tavrel::documents::kDefaultCertificateConstant)
            << bad;
    }
    Raw().setValue("cmn/CertConst", QString(63, 'A'));  // one digit short
    EXPECT_EQ(tavrel::LoadOptions().CertConst, tavrel::documents::kDefaultCertificateConstant);
}

TEST_F(Settings, ServiceByteIsANumberWithTheDriveDefault) {
    EXPECT_EQ(tavrel::LoadOptions().ServiceByte, 0x5A);
    TAppOptions o = Filled();
    o.ServiceByte = 0x33;
    ASSERT_TRUE(tavrel::SaveOptions(o));
    EXPECT_EQ(tavrel::LoadOptions().ServiceByte, 0x33);
    EXPECT_EQ(Raw().value("cmn/ServiceByte").toInt(), 0x33);
    // 256 is one above the largest byte, -1 is below the smallest, and "Z" is not a number; none
    // of them is cut or converted to fit.
    for (const char* bad : {"256", "-1", "Z"}) {
        Raw().setValue("cmn/ServiceByte", bad);
        EXPECT_EQ(tavrel::LoadOptions().ServiceByte, 0x5A) << bad;
    }
}

}  // namespace
