#include "commands.h"

#include <cstdarg>
#include <string>
#include <utility>

namespace tavrel::cli {

void PrintWrapped(std::FILE* out, std::string lead, std::string_view text, std::size_t indent) {
    std::string line = std::move(lead);
    constexpr std::size_t kWidth = 79;
    bool bare = true;  // no word of `text` on this line yet
    while (!text.empty()) {
        std::size_t end = 0;
        for (int depth = 0; end < text.size(); ++end) {
            const char c = text[end];
            if (c == '[') ++depth;
            if (c == ']') --depth;
            if (c == ' ' && depth == 0) break;
        }
        const std::string_view word = text.substr(0, end);
        text.remove_prefix(end < text.size() ? end + 1 : end);
        if (!bare && line.size() + 1 + word.size() > kWidth) {
            std::fprintf(out, "%s\n", line.c_str());
            line.assign(indent - 1, ' ');
        }
        line += ' ';
        line += word;
        bare = false;
    }
    std::fprintf(out, "%s\n", line.c_str());
}

void PrintUsage(std::FILE* out, const Command& command) {
    const std::string lead = "Usage: tavrel-cli " + std::string(command.name);
    PrintWrapped(out, lead, command.synopsis, lead.size() + 1);
}

int UsageError(const Command& command, const char* format, ...) {
    std::fprintf(stderr, "tavrel-cli %.*s: ", int(command.name.size()), command.name.data());
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    PrintUsage(stderr, command);
    std::fprintf(stderr, "'tavrel-cli %.*s --help' describes the options.\n",
                 int(command.name.size()), command.name.data());
    return kUsage;
}

}  // namespace tavrel::cli
