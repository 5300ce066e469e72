// The registry store: RegCreateKeyExW / RegOpenKeyExW under HKEY_CURRENT_USER, values through
// RegQueryValueExW / RegSetValueExW.
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "quillet/windows_text.h"
#include "tavrel/settings/registry_store.h"

namespace tavrel::settings {
namespace {

using quillet::windows::Narrow;
using quillet::windows::Widen;

// HKEY is itself a pointer type, so unique_ptr can hold it once the pointer is removed from the
// type. The deleter is not run for a null handle.
struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// For the root "SOFTWARE\Tavrel\CurrentVersion" and the key "eml" this gives
// "SOFTWARE\Tavrel\CurrentVersion\eml", relative to HKEY_CURRENT_USER.
std::wstring KeyPath(std::string_view root, std::string_view key) {
    return Widen(root) + L"\\" + Widen(key);
}

// Asks for the right to query values only. A key that is not there gives null, which
// LoadFromRegistry treats as all its values missing.
Key OpenKey(std::string_view root, std::string_view key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath(root, key).c_str(), 0, KEY_QUERY_VALUE, &h) !=
        ERROR_SUCCESS) {
        return nullptr;
    }
    return Key(h);
}

// Opens the key if it exists, otherwise creates it along with any missing parents. The handle may
// only set values, so it cannot be passed to ReadText or ReadNumber.
Key CreateKey(std::string_view root, std::string_view key) {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath(root, key).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &h,
                        nullptr) != ERROR_SUCCESS) {
        return nullptr;
    }
    return Key(h);
}

std::optional<StoredValue> ReadText(HKEY key, const std::wstring& name) {
    for (;;) {  // the value may grow between asking for its size and reading it
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != REG_SZ) {
            return std::nullopt;
        }
        // The size is in bytes and may be odd or lack a terminator, hence the division and the
        // spare character. "COM1" with its zero is 10 bytes, giving 6 characters of room.
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        const LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                                reinterpret_cast<BYTE*>(text.data()), &got);
        // The value outgrew the buffer since its size was asked, so the loop starts over with the
        // new size.
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
        // The stored bytes need not end in a terminating zero; the text ends at the first one.
        text.resize(got / sizeof(wchar_t));
        // For "COM1" stored with its zero, 10 bytes give 5 characters, cut here to 4. Without this
        // the terminator would become part of the setting.
        if (const auto end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
        return Narrow(text);
    }
}

std::optional<StoredValue> ReadNumber(HKEY key, const std::wstring& name, Value value) {
    DWORD type = 0, number = 0, size = sizeof(number);
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&number),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(number)) {
        return std::nullopt;
    }
    // The cast to a signed type restores negative numbers before widening: 0xFFFFFFFF becomes -1,
    // not 4294967295. AcceptNumber then takes -1 for "eml/Port" but refuses it for "FontSize",
    // whose range is 0 to 255.
    return AcceptNumber(value, static_cast<std::int32_t>(number));
}

bool Write(HKEY key, const std::wstring& name, const StoredValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        const std::wstring wide = Widen(*text);
        // The size counts bytes and includes the terminating zero, which REG_SZ data should carry:
        // "COM1" is written as (4 + 1) * 2 = 10 bytes.
        return RegSetValueExW(
                   key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    const std::int64_t number = std::get<std::int64_t>(value);
    if (number < INT32_MIN || number > INT32_MAX) return false;  // no REG_DWORD holds it
    // Keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and ReadNumber turns it back into -1.
    const DWORD dword = static_cast<DWORD>(static_cast<std::int32_t>(number));
    return RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword),
                          sizeof(dword)) == ERROR_SUCCESS;
}

}  // namespace

StoredValues LoadFromRegistry(std::string_view root) {
    StoredValues values;
    std::map<std::string_view, Key> keys;  // each key opened once; null when it does not open
    for (std::size_t i = 0; i < kValueCount; ++i) {
        const auto value = static_cast<Value>(i);
        const ValueName& n = NameOf(value);
        // A fresh entry starts null and is opened once. A failed open stays null in the map, so
        // the later values of that key are skipped without another try. The map's views point into
        // the static table and outlive it.
        auto [at, fresh] = keys.try_emplace(n.key);
        if (fresh) at->second = OpenKey(root, n.key);
        if (!at->second) continue;
        const std::wstring name = Widen(n.name);
        values[i] = n.type == ValueType::Text ? ReadText(at->second.get(), name)
                                              : ReadNumber(at->second.get(), name, value);
    }
    return values;
}

// Writes in table order without undoing anything: when a value fails, those before it stay written
// and those after it are not tried. A key is created only when a held value belongs to it.
bool SaveToRegistry(const StoredValues& values, std::string_view root) {
    std::map<std::string_view, Key> keys;
    for (std::size_t i = 0; i < kValueCount; ++i) {
        if (!values[i]) continue;
        const ValueName& n = NameOf(static_cast<Value>(i));
        auto [at, fresh] = keys.try_emplace(n.key);
        if (fresh) at->second = CreateKey(root, n.key);
        if (!at->second || !Write(at->second.get(), Widen(n.name), *values[i])) return false;
    }
    return true;
}

}  // namespace tavrel::settings
