#include "quillet/files.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyBlock = 131072;

// A regular file opened for binary reading, or a closed stream when it is not one.
std::ifstream OpenSource(const fs::path& path) {
    std::error_code ec;
    std::ifstream in;
    if (fs::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    return in;
}

// Writes a new file beside `target` and renames it over the target on Commit(); a writer that
// is destroyed without a successful Commit() removes its temporary file.
class ReplacingWriter {
public:
    explicit ReplacingWriter(const fs::path& target) : target_(target) {
        std::random_device random;
        temp_ = target;
        temp_ += ".tmp" + std::to_string(random()) + "~";
        out_.open(temp_, std::ios::binary | std::ios::trunc);
    }
    ReplacingWriter(const ReplacingWriter&) = delete;
    ReplacingWriter& operator=(const ReplacingWriter&) = delete;
    ~ReplacingWriter() {
        if (!committed_) {
            out_.close();
            std::error_code ec;
            fs::remove(temp_, ec);
        }
    }

    bool Ok() const { return out_.is_open() && out_.good(); }
    bool Write(const char* data, std::size_t count) {
        out_.write(data, static_cast<std::streamsize>(count));
        return Ok();
    }
    bool Commit() {
        out_.close();
        if (out_.fail()) return false;
        std::error_code ec;
        fs::rename(temp_, target_, ec);
        committed_ = !ec;
        return committed_;
    }

private:
    fs::path target_;
    fs::path temp_;
    std::ofstream out_;
    bool committed_ = false;
};

}  // namespace

int SaveData(const uchar* data, ushort count, const std::string& fileName) {
    if (data == nullptr && count > 0) return -1;
    ReplacingWriter out(PathFromUtf8(fileName));
    if (!out.Ok()) return -1;
    if (count > 0 && !out.Write(reinterpret_cast<const char*>(data), count)) return -1;
    return out.Commit() ? count : -1;
}

int OpenData(std::vector<uchar>& data, ushort& size, const std::string& fileName) {
    if (!data.empty()) return -1;
    size = 0;
    const fs::path path = PathFromUtf8(fileName);
    std::ifstream in = OpenSource(path);
    if (!in.is_open()) return -1;
    std::error_code ec;
    const std::uintmax_t fileSize = fs::file_size(path, ec);
    if (ec || fileSize == 0 || fileSize > 0xFFFF) return -1;
    std::vector<uchar> buffer(fileSize);
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(fileSize));
    const auto got = static_cast<int>(in.gcount());
    if (in.bad() || got == 0) return -1;
    data = std::move(buffer);
    size = static_cast<ushort>(fileSize);
    return got;
}

std::int64_t CopyNewFile(const std::string& source, const std::string& target) {
    std::ifstream in = OpenSource(PathFromUtf8(source));
    if (!in.is_open()) return -1;
    ReplacingWriter out(PathFromUtf8(target));
    if (!out.Ok()) return -1;
    std::vector<char> block(kCopyBlock);
    std::int64_t total = 0;
    for (;;) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (in.bad()) return -1;
        if (got == 0) break;
        if (!out.Write(block.data(), got)) return -1;
        total += static_cast<std::int64_t>(got);
        if (in.eof()) break;
    }
    // Windows renames nothing over a file that is still open (the source may be the target).
    in.close();
    return out.Commit() ? total : -1;
}
