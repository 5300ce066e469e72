#include "tavrel/settings/stored_values.h"

#include <limits>

#include "linkor/commands.h"

namespace tavrel::settings {
namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

constexpr ValueName Text(std::string_view key, std::string_view name, std::string_view text = {}) {
    return {.key = key, .name = name, .type = ValueType::Text, .text = text};
}
constexpr ValueName Sealed(std::string_view key) {
    return {.key = key, .name = "Password", .type = ValueType::Text, .sealed = true};
}
constexpr ValueName Integer(std::string_view key, std::string_view name, std::int64_t min,
                            std::int64_t max, std::int64_t number = 0) {
    return {.key = key,
            .name = name,
            .type = ValueType::Integer,
            .min = min,
            .max = max,
            .number = number};
}
// A switch: any number reads, 0 is off.
constexpr ValueName Switch(std::string_view key, std::string_view name, bool on = false) {
    return Integer(key, name, std::numeric_limits<std::int64_t>::min(),
                   std::numeric_limits<std::int64_t>::max(), on ? 1 : 0);
}

constexpr std::array<ValueName, kValueCount> kTable = {
    Text("General", "OrgCTOName"),
    Text("General", "OrgCTOINN"),
    Text("General", "ContactPhone"),
    Text("General", "ContactEMail"),
    Text("General", "ContactPerson"),
    Text("General", "FontName"),
    Text("General", "ResultFolder"),
    Integer("General", "FontSize", 0, 255),
    Text("cmn", "Port", "COM1"),
    // 64 hexadecimal digits; empty (or anything else): the built-in certificate constant.
    Text("cmn", "CertConst"),
    Integer("cmn", "ServiceByte", 0, 255, linkor::kDefaultServiceByte),
    Switch("cmn", "FullDocuments"),
    Switch("eml", "SendEMail"),
    Switch("eml", "SSL"),
    Text("eml", "Host"),
    Integer("eml", "Port", kInt32Min, kInt32Max),
    Text("eml", "UserId"),
    Sealed("eml"),
    Text("eml", "MsgTo"),
    Text("eml", "CAFile"),
    Text("store", "Url"),
    Switch("store", "Auto", true),
    Sealed("store"),
};

constexpr std::size_t Index(Value value) {
    return static_cast<std::size_t>(value);
}

// The table is read by position: a few fixed points against a slip in its order.
static_assert(kTable[Index(Value::FontSize)].name == "FontSize");
static_assert(kTable[Index(Value::ServiceByte)].name == "ServiceByte");
static_assert(kTable[Index(Value::FullDocuments)].name == "FullDocuments");
static_assert(kTable[Index(Value::Password)].key == "eml" && kTable[Index(Value::Password)].sealed);
static_assert(kTable[Index(Value::StorePassword)].key == "store");

}  // namespace

const ValueName& NameOf(Value value) {
    return kTable[Index(value)];
}

std::string PathOf(Value value) {
    const ValueName& n = NameOf(value);
    return std::string(n.key) + "/" + std::string(n.name);
}

std::optional<StoredValue>& At(StoredValues& values, Value value) {
    return values[Index(value)];
}

std::optional<StoredValue> AcceptNumber(Value value, std::int64_t number) {
    const ValueName& n = NameOf(value);
    if (n.type != ValueType::Integer || number < n.min || number > n.max) return std::nullopt;
    return number;
}

std::string TextOr(const StoredValues& values, Value value) {
    const auto& v = values[Index(value)];
    if (v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
    return std::string(NameOf(value).text);
}

std::int64_t NumberOr(const StoredValues& values, Value value) {
    const auto& v = values[Index(value)];
    if (v && std::holds_alternative<std::int64_t>(*v)) return std::get<std::int64_t>(*v);
    return NameOf(value).number;
}

}  // namespace tavrel::settings
