// The registry store under a scratch key of its own, HKEY_CURRENT_USER\SOFTWARE\Tavrel-test-<pid>.
#include "tavrel/settings/registry_store.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tavrel/settings/password_seal.h"

namespace {

using namespace tavrel::settings;

// Both hooks delete the same scratch tree, so a test starts without stored values and leaves none
// behind. The raw helpers reach the registry through the Windows API and not through the store,
// which lets the tests check the stored types and plant values that the store would not write.
class RegistryStore : public ::testing::Test {
protected:
    // The result is ignored because the key is normally absent here. A tree can only be left over
    // from a killed run whose process id has come round again.
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, root_.c_str()); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, root_.c_str()); }

    // The narrow form of root_ for the store's functions. Both must name the same key, or the raw
    // helpers and the store would work on different trees.
    std::string Root() const { return "SOFTWARE\\Tavrel-test-" + std::to_string(pid_); }

    // Raw access, the way another program sees the values.
    void SetRaw(const wchar_t* key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
        // RegSetKeyValueW creates a missing subkey, so a test may plant a value without saving
        // first. A failed ASSERT here leaves only this helper, and the calling test runs on.
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (root_ + L"\\" + key).c_str(), name, type,
                                  data, size),
                  ERROR_SUCCESS);
    }
    void SetRawNumber(const wchar_t* key, const wchar_t* name, DWORD number) {
        SetRaw(key, name, REG_DWORD, &number, sizeof(number));
    }
    void SetRawText(const wchar_t* key, const wchar_t* name, const std::wstring& text) {
        // The size is in bytes and counts the terminating zero: L"11" gives (2 + 1) * 2 = 6.
        SetRaw(key, name, REG_SZ, text.c_str(),
               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    std::wstring RawText(const wchar_t* key, const wchar_t* name) {
        wchar_t buffer[256] = {};
        DWORD size = sizeof(buffer);
        // The type filter makes the call fail for anything but a text, so this checks the stored
        // type as well as the value. The buffer holds 256 characters including the zero; a longer
        // text fails the expectation.
        EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, (root_ + L"\\" + key).c_str(), name,
                               RRF_RT_REG_SZ, nullptr, buffer, &size),
                  ERROR_SUCCESS);
        return buffer;
    }
    DWORD RawNumber(const wchar_t* key, const wchar_t* name) {
        DWORD number = 0, size = sizeof(number);
        EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, (root_ + L"\\" + key).c_str(), name,
                               RRF_RT_REG_DWORD, nullptr, &number, &size),
                  ERROR_SUCCESS);
        return number;
    }

    // Values not set here stay empty, so comparing a loaded set with this one also shows that the
    // store adds nothing of its own.
    static StoredValues Filled() {
        StoredValues v;
        At(v, Value::OrgCTOName) = "ООО \"Ромашка\", филиал №2";
        At(v, Value::OrgCTOINN) = "7707083893";
        At(v, Value::ContactPerson) = "Иванов И.И.";
        At(v, Value::ResultFolder) = "C:\\Отчеты\\";
        At(v, Value::FontSize) = std::int64_t{11};
        At(v, Value::Port) = "COM12";
        At(v, Value::ServiceByte) = std::int64_t{0x33};
        At(v, Value::SendEMail) = std::int64_t{1};
        At(v, Value::SmtpPort) = std::int64_t{465};
        At(v, Value::Password) = "dpapi1:AAAA";  // written as given
        At(v, Value::StoreAuto) = std::int64_t{0};
        return v;
    }

    DWORD pid_ = GetCurrentProcessId();
    // Must stay declared after pid_: members are initialised in the order of declaration, and this
    // one reads pid_.
    std::wstring root_ = L"SOFTWARE\\Tavrel-test-" + std::to_wstring(pid_);
};

TEST_F(RegistryStore, MissingKeysReadAsTheDefaults) {
    const StoredValues v = LoadFromRegistry(Root());
    // Loading reports a missing value as empty. The defaults checked below come from TextOr and
    // NumberOr at the time of reading.
    for (const auto& value : v) EXPECT_FALSE(value);
    EXPECT_EQ(TextOr(v, Value::Port), "COM1");
    EXPECT_EQ(TextOr(v, Value::OrgCTOName), "");
    EXPECT_EQ(NumberOr(v, Value::FontSize), 0);
    EXPECT_EQ(NumberOr(v, Value::SmtpPort), 0);
    EXPECT_EQ(NumberOr(v, Value::SendEMail), 0);
    EXPECT_EQ(NumberOr(v, Value::ServiceByte), 0x5A);
    EXPECT_EQ(NumberOr(v, Value::StoreAuto), 1);
    // Loading creates nothing.
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, root_.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
}

TEST_F(RegistryStore, SavedValuesComeBackAsUtf16AndDwords) {
    ASSERT_TRUE(SaveToRegistry(Filled(), Root()));
    EXPECT_EQ(LoadFromRegistry(Root()), Filled());
    EXPECT_EQ(RawText(L"General", L"ContactPerson"), L"Иванов И.И.");
    EXPECT_EQ(RawText(L"General", L"ResultFolder"), L"C:\\Отчеты\\");
    EXPECT_EQ(RawText(L"cmn", L"Port"), L"COM12");
    // Two settings share the value name Port: under eml it is the SMTP port, under cmn the text in
    // Value::Port.
    EXPECT_EQ(RawNumber(L"eml", L"Port"), 465u);
    EXPECT_EQ(RawNumber(L"eml", L"SendEMail"), 1u);
    EXPECT_EQ(RawNumber(L"store", L"Auto"), 0u);
}

TEST_F(RegistryStore, ValuesNotGivenAreLeftAsStored) {
    ASSERT_TRUE(SaveToRegistry(Filled(), Root()));
    // Only one value is filled in. Saving has to skip the empty ones, not delete or blank them,
    // for the merged set below to match.
    StoredValues changed;
    At(changed, Value::ContactPerson) = "Петров П.П.";
    ASSERT_TRUE(SaveToRegistry(changed, Root()));
    StoredValues expected = Filled();
    At(expected, Value::ContactPerson) = "Петров П.П.";
    EXPECT_EQ(LoadFromRegistry(Root()), expected);
}

// The way the window keeps its password: sealed for the user under its setting's name.
TEST_F(RegistryStore, SealedPasswordComesBackThroughTheRegistry) {
    StoredValues v;
    const auto sealed = SealPassword("", PathOf(Value::Password), "Пароль почты");
    ASSERT_TRUE(sealed);
    At(v, Value::Password) = *sealed;
    ASSERT_TRUE(SaveToRegistry(v, Root()));
    EXPECT_EQ(RawText(L"eml", L"Password").find(L"Пароль"), std::wstring::npos);
    const StoredValues loaded = LoadFromRegistry(Root());
    EXPECT_EQ(OpenPassword("", PathOf(Value::Password), TextOr(loaded, Value::Password)),
              "Пароль почты");
    EXPECT_EQ(OpenPassword("", PathOf(Value::StorePassword), TextOr(loaded, Value::Password)),
              std::nullopt);
}

// Each unreadable value reads as missing on its own; the others are read.
TEST_F(RegistryStore, UnreadableValuesFallBackOneByOne) {
    ASSERT_TRUE(SaveToRegistry(Filled(), Root()));
    SetRawText(L"General", L"FontSize", L"11");  // a text where a number belongs
    SetRawNumber(L"cmn", L"Port", 5);            // a number where a text belongs
    SetRawNumber(L"cmn", L"ServiceByte", 256);   // not a byte
    SetRawNumber(L"eml", L"Port", 0xFFFFFFFF);   // signed: -1
    RegDeleteKeyValueW(HKEY_CURRENT_USER, (root_ + L"\\General").c_str(), L"ContactPerson");
    const StoredValues v = LoadFromRegistry(Root());
    // Looks at the slot itself, because NumberOr would hide the difference between a missing value
    // and a stored 0.
    EXPECT_FALSE(v[static_cast<std::size_t>(Value::FontSize)]);
    EXPECT_EQ(TextOr(v, Value::Port), "COM1");
    EXPECT_EQ(NumberOr(v, Value::ServiceByte), 0x5A);
    // A DWORD is read as a signed 32-bit number, and -1 counts as a readable value here, so the
    // default 0 is not used.
    EXPECT_EQ(NumberOr(v, Value::SmtpPort), -1);
    EXPECT_EQ(TextOr(v, Value::ContactPerson), "");
    EXPECT_EQ(TextOr(v, Value::OrgCTOName), "ООО \"Ромашка\", филиал №2");
    EXPECT_EQ(NumberOr(v, Value::SendEMail), 1);
}

// Another program may store a text without its terminating zero, or with text after one.
TEST_F(RegistryStore, TextsEndAtTheirZeroOrTheirSize) {
    const wchar_t unterminated[] = {L'C', L'O', L'M', L'7'};
    // Passes 4 characters, 8 bytes, with no zero among them, so the reader has to stop at the
    // stored size.
    SetRaw(L"cmn", L"Port", REG_SZ, unterminated, sizeof(unterminated));
    const wchar_t early[] = L"smtp\0tail";
    // sizeof takes in the whole array: 4 + 1 + 4 characters and the final zero, 20 bytes. The text
    // after the first zero is really stored and must be cut off on loading.
    SetRaw(L"eml", L"Host", REG_SZ, early, sizeof(early));
    const StoredValues v = LoadFromRegistry(Root());
    EXPECT_EQ(TextOr(v, Value::Port), "COM7");
    EXPECT_EQ(TextOr(v, Value::Host), "smtp");
}

}  // namespace
