#include "port_name.h"

#include <charconv>

namespace sorrel {

std::optional<std::string> NormalizePort(std::string_view port) {
    if (port.find('/') != std::string_view::npos) return std::string(port);
    if (port.size() < 4) return std::nullopt;
    auto lower = [](char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    if (lower(port[0]) != 'c' || lower(port[1]) != 'o' || lower(port[2]) != 'm')
        return std::nullopt;
    std::string_view digits = port.substr(3);
    unsigned number = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size() || number == 0 || number > 256)
        return std::nullopt;
    return "COM" + std::to_string(number);
}

}  // namespace sorrel
