#include "commands.h"

#include <cstdarg>
#include <string>
#include <utility>

#include "quillet/messages.h"

namespace tavrel::cli {

namespace {

// Columns a UTF-8 text takes: one per character (a Russian letter is two bytes).
std::size_t Columns(std::string_view text) {
    std::size_t n = 0;
    for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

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
        if (!bare && Columns(line) + 1 + Columns(word) > kWidth) {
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
    const std::string lead =
        quillet::Tr("Usage:") + std::string(" tavrel-cli ") + std::string(command.name);
    PrintWrapped(out, lead, command.synopsis, Columns(lead) + 1);
}

std::string Formatted(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? std::size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

int UsageError(const Command& command, const char* format, ...) {
    std::fprintf(stderr, "tavrel-cli %.*s: ", int(command.name.size()), command.name.data());
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, quillet::Tr(format), args);
    va_end(args);
    std::fputc('\n', stderr);
    PrintUsage(stderr, command);
    std::fprintf(stderr, quillet::Tr("'tavrel-cli %.*s --help' describes the options.\n"),
                 int(command.name.size()), command.name.data());
    return kUsage;
}

}  // namespace tavrel::cli
