#include "quillet/formats.h"

#include <array>
#include <random>
#include <string_view>

namespace {

struct FormatName {
    std::int32_t code;
    const char* name;
};

constexpr std::array<FormatName, 4> kFormats = {{{0, "Все"}, {1, "1.0"}, {3, "1.1"}, {4, "1.2"}}};

// The longest line a marking-code file may have (longer lines are read in pieces).
constexpr int kMaxLine = 511;

bool ReadLine(std::FILE* file, std::string& line) {
    char buf[kMaxLine + 1];
    if (std::fgets(buf, sizeof buf, file) == nullptr) return false;
    line = buf;
    return true;
}

// The line without its "\n" or "\r\n".
std::string_view Visible(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The first line as stored (line end included), read without moving the file position.
bool PeekFirstLine(std::FILE* file, std::string& line) {
    const long position = std::ftell(file);
    if (position < 0) return false;
    std::rewind(file);
    const bool ok = ReadLine(file, line);
    return std::fseek(file, position, SEEK_SET) == 0 && ok;
}

bool ReadLineAt(std::FILE* file, long long number, long long stride, std::string& line) {
    if (number < 0 || stride <= 0) return false;
    return std::fseek(file, static_cast<long>(number * stride), SEEK_SET) == 0 &&
           ReadLine(file, line);
}

bool ReadNextLine(std::FILE* file, std::string& line) {
    if (ReadLine(file, line)) return true;
    std::rewind(file);  // after the last line the codes start over
    return ReadLine(file, line);
}

long long RandomBelow(long long count) {
    thread_local std::minstd_rand generator{std::random_device{}()};
    return std::uniform_int_distribution<long long>(0, count - 1)(generator);
}

}  // namespace

std::string getFFDName(std::int32_t code) {
    for (const auto& f : kFormats) {
        if (f.code == code) return f.name;
    }
    return {};
}

int getFFD(const std::string& name) {
    for (const auto& f : kFormats) {
        if (name == f.name) return f.code;
    }
    return -1;
}

std::string GetMСode(std::FILE* file, bool lineMode, bool unused, std::int32_t prefixLength,
                     std::int32_t selector, std::int32_t& codeLength, std::int32_t fileSize) {
    (void)unused;
    const std::string none = "0";
    if (file == nullptr || prefixLength < 0) return none;
    std::string first;  // the first line, known only in line mode
    if (codeLength == 0) {
        if (!lineMode || std::feof(file) || !PeekFirstLine(file, first)) return none;
        const auto learned = static_cast<std::int32_t>(Visible(first).size()) - prefixLength;
        if (learned <= 0) return none;
        codeLength = learned;
    }
    if (codeLength < 0) return none;

    std::string line;
    bool read = false;
    if (selector == -1) {
        read = ReadNextLine(file, line);
    } else {
        if (lineMode && first.empty() && !PeekFirstLine(file, first)) return none;
        const long long stride = lineMode ? static_cast<long long>(first.size())
                                          : static_cast<long long>(codeLength) + 1;
        long long number = selector;
        if (selector == -2) {
            const long long count = fileSize / stride;
            if (count <= 0) return none;
            number = RandomBelow(count);
        }
        read = ReadLineAt(file, number, stride, line);
    }
    const std::string_view visible = Visible(line);
    if (!read || static_cast<std::size_t>(prefixLength) >= visible.size()) return none;
    return std::string(visible.substr(prefixLength, codeLength));
}
