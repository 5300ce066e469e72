// Reading a secret (the mail password) without it ever appearing on a command line or a screen.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::cli {

// From a terminal: shows `prompt` on stderr and reads one line with echo off. Otherwise: reads the
// first line of standard input (so `printf '%s\n' "$PW" | tavrel-cli …` works). The line end is
// dropped. nullopt when the input cannot be read or the line is longer than 1024 bytes.
std::optional<std::string> ReadSecretLine(std::string_view prompt);

// The longest secret line read.
inline constexpr std::size_t kMaxSecret = 1024;

// One line of standard input as it comes (a pipe, or a terminal whose echo is already off); the
// line end is dropped. nullopt when it cannot be read or is longer than kMaxSecret bytes.
std::optional<std::string> ReadInputLine();

}  // namespace tavrel::cli
