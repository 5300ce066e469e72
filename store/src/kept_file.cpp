// The store is built for Linux only (the Windows build leaves it out): POSIX calls here.
#include "kept_file.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>

namespace store::detail {

namespace {

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// Seconds of the local calendar, as the documents' date-times are kept.
std::int64_t LocalSeconds(std::time_t moment) {
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) return std::int64_t(moment);
    return std::int64_t(timegm(&local));
}

}  // namespace

KeptFile KeptFileOf(const std::filesystem::path& file) {
    KeptFile kept;
    kept.bench = HostName();
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(file, ec);
    const auto moment = ec ? std::chrono::system_clock::now()
                           : std::chrono::file_clock::to_sys(written);
    kept.writtenAt = LocalSeconds(std::chrono::system_clock::to_time_t(moment));
    return kept;
}

}  // namespace store::detail
