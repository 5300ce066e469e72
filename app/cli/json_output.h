// --json: one JSON object on stdout in place of the text for people (shapes: docs/cli-json.md).
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

namespace tavrel::cli {

// Takes every `option` (a flag without value) out of `args`; true when there was one.
bool TakeFlag(std::span<char*>& args, std::string_view option);

// Writes `value` and a newline to stdout; text that is not UTF-8 is replaced, never thrown on.
void PrintJson(const nlohmann::json& value);

}  // namespace tavrel::cli
