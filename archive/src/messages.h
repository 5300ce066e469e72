// The texts of Sorrel's state codes, by family: archive sessions, notification sessions, parses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorrel {

enum class MessageColumn { Archive, Notification, Parse };

// The UTF-8 text of `code`, or nothing for a code without text. Code 6 names the drive error
// when `driveErrorName` is not empty (sessions only); code 7 carries `fileError`, the operating
// system's error number.
std::optional<std::string> StateMessage(MessageColumn column, std::int32_t code,
                                        std::string_view driveErrorName = {},
                                        std::uint32_t fileError = 0);

}  // namespace sorrel
