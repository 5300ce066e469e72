#include "json_output.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tavrel::cli {

bool TakeFlag(std::span<char*>& args, std::string_view option) {
    const auto end =
        std::remove_if(args.begin(), args.end(), [&](const char* a) { return option == a; });
    const bool found = end != args.end();
    args = args.first(std::size_t(end - args.begin()));
    return found;
}

void PrintJson(const nlohmann::json& value) {
    const std::string text = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::printf("%s\n", text.c_str());
}

}  // namespace tavrel::cli
