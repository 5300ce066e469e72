// Where line-by-line text goes: the window's memo, the terminal, a test's vector.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

class LineSink {
public:
    virtual ~LineSink() = default;
    // Appends one line (UTF-8, without a line end).
    virtual void Line(std::string_view text) = 0;
};

// Keeps the lines in memory (tests, and callers that post-process the text).
class VectorLineSink final : public LineSink {
public:
    void Line(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

}  // namespace tavrel
