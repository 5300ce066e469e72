#include "tavrel/documents/model_list.h"

#include <fstream>

#include "utf8_path.h"

namespace tavrel::documents {

std::vector<std::string> LoadModelList(const std::string& fileName) {
    constexpr std::uintmax_t kMaxBytes = 1u << 20;
    std::error_code ec;
    const auto path = PathFromUtf8(fileName);
    if (!std::filesystem::is_regular_file(path, ec) ||
        std::filesystem::file_size(path, ec) > kMaxBytes || ec) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> models;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == ';') continue;
        models.push_back(std::move(line));
    }
    return models;
}

}  // namespace tavrel::documents
