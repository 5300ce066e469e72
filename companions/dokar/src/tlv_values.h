// The value of one field as the rendering shows it: numbers, money, FVLN quantities, dates,
// texts (line breaks kept, following lines indented), enumerations and bitmasks in words with
// the number beside them, the item code (1162) in its parts, hex for everything else.
#pragma once

#include <span>
#include <string>

#include "dokar/tlv_dictionary.h"
#include "quillet/types.h"

namespace dokar::detail {

// Appends the value to `out`. `info` may be null (an unknown tag: hex); `kind` is then used.
// Lines after the first of a text start with `indent` blanks.
void AppendValue(std::string& out, const TagInfo* info, TagKind kind, std::span<const uchar> value,
                 std::size_t indent);

// Appends bytes as hex ("01 AB"), "(пусто)" for none.
void AppendHex(std::string& out, std::span<const uchar> bytes);

// Appends a decimal number.
void AppendUnsigned(std::string& out, std::uint64_t value);

}  // namespace dokar::detail
