// The values the settings store: key, value name, type and default of each, in one table that
// every store reads and writes by (QSettings on Linux, the registry on Windows). The keys sit
// under HKEY_CURRENT_USER\SOFTWARE\Tavrel\CurrentVersion on Windows and are the groups of the
// settings file elsewhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrel::settings {

enum class ValueType { Text, Integer };

// Every stored value, in the order of the table.
enum class Value : std::size_t {
    // "General"
    OrgCTOName,
    OrgCTOINN,
    ContactPhone,
    ContactEMail,
    ContactPerson,
    FontName,
    ResultFolder,
    FontSize,
    // "cmn"
    Port,
    CertConst,
    ServiceByte,
    FullDocuments,
    // "eml"
    SendEMail,
    SSL,
    Host,
    SmtpPort,
    UserId,
    Password,
    MsgTo,
    CAFile,
    // "store"
    StoreUrl,
    StoreAuto,
    StorePassword,
};
inline constexpr std::size_t kValueCount = static_cast<std::size_t>(Value::StorePassword) + 1;

struct ValueName {
    std::string_view key;   // "General", "cmn", "eml" or "store"
    std::string_view name;  // the value's name under its key
    ValueType type;
    // Integers: the range that reads; a number outside it reads as missing. The registry holds
    // signed 32-bit integers (REG_DWORD).
    std::int64_t min = 0, max = 0;
    std::int64_t number = 0;     // the default of an integer
    std::string_view text = {};  // the default of a text
    bool sealed = false;         // a password: stored sealed for the user (password_seal.h)
};

// The table, in the order of Value.
const ValueName& NameOf(Value value);
// "key/name", as QSettings and the password seal name it: "eml/Password".
std::string PathOf(Value value);

using StoredValue = std::variant<std::string, std::int64_t>;
// One entry per Value. Read: nullopt where the value is missing or unreadable. Written: nullopt
// where the stored value is to be left as it is.
using StoredValues = std::array<std::optional<StoredValue>, kValueCount>;

std::optional<StoredValue>& At(StoredValues& values, Value value);
// A number read for `value`: itself when the value is an integer and the number is in its range.
std::optional<StoredValue> AcceptNumber(Value value, std::int64_t number);
// The value held, or the default when none is held (or one of the other type).
std::string TextOr(const StoredValues& values, Value value);
std::int64_t NumberOr(const StoredValues& values, Value value);

}  // namespace tavrel::settings
