// Reading one secret line from standard input, the part both systems share.
#include <cstdio>

#include "secret_input.h"

namespace tavrel::cli {

std::optional<std::string> ReadInputLine() {
    std::string line;
    for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';) {
        if (line.size() >= kMaxSecret) return std::nullopt;
        line += char(c);
    }
    if (std::ferror(stdin)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace tavrel::cli
