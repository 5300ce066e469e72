// What each OS's seal provides to password_seal.cpp (platform/*_password_seal.cpp): the sealed
// text after the prefix, and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::settings::detail {

std::optional<std::string> SealOnSystem(const std::string& keyPath, std::string_view setting,
                                        std::string_view password);
std::optional<std::string> OpenOnSystem(const std::string& keyPath, std::string_view setting,
                                        std::string_view sealed);

}  // namespace tavrel::settings::detail
