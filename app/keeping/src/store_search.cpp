#include "tavrel/store_search.h"

#include <chrono>
#include <cstdio>


namespace tavrel::keeping {

std::optional<std::uint64_t> ParseWhole(std::string_view text, std::uint64_t max) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = std::uint64_t(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool IsDriveNumber(std::string_view text) {
    return text.size() <= kDriveNumberDigits && ParseWhole(text, ~std::uint64_t(0)).has_value();
}

std::optional<std::uint64_t> ParseKopecks(std::string_view text) {
    std::size_t point = text.find_first_of(".,");
    std::string_view whole = text.substr(0, point);
    std::string_view part = point == std::string_view::npos ? "" : text.substr(point + 1);
    if (whole.empty() || whole.size() > 15 || part.size() > 2) return std::nullopt;
    std::uint64_t kopecks = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        kopecks = kopecks * 10 + std::uint64_t(c - '0');
    }
    std::uint64_t fraction = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        char c = i < part.size() ? part[i] : '0';
        if (c < '0' || c > '9') return std::nullopt;
        fraction = fraction * 10 + std::uint64_t(c - '0');
    }
    return kopecks * 100 + fraction;
}

namespace {

std::optional<std::int64_t> ParseAnyDateSeconds(std::string_view text, bool endOfDay) {
    auto digits = [&](std::size_t at, std::size_t n) -> int {
        if (at + n > text.size()) return -1;
        int value = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    int y, m, d;
    std::size_t rest;
    if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
        y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    } else if (text.size() >= 10 && text[2] == '.' && text[5] == '.') {
        d = digits(0, 2), m = digits(3, 2), y = digits(6, 4);
    } else {
        return std::nullopt;
    }
    rest = 10;
    using namespace std::chrono;
    if (y < 0 || m < 0 || d < 0) return std::nullopt;
    year_month_day ymd{year(y), month(unsigned(m)), day(unsigned(d))};
    if (!ymd.ok()) return std::nullopt;
    std::int64_t seconds = sys_days(ymd).time_since_epoch().count() * 86400LL;
    if (rest == text.size()) return seconds + (endOfDay ? 86399 : 0);
    if (text[rest] != 'T' && text[rest] != ' ') return std::nullopt;
    int hh = digits(rest + 1, 2), mm = digits(rest + 4, 2), ss = 0;
    if (hh < 0 || mm < 0 || hh > 23 || mm > 59 || text.size() < rest + 6 || text[rest + 3] != ':')
        return std::nullopt;
    std::size_t end = rest + 6;
    if (text.size() > end) {
        ss = digits(end + 1, 2);
        if (text[end] != ':' || ss < 0 || ss > 59 || text.size() != end + 3) return std::nullopt;
    }
    return seconds + hh * 3600 + mm * 60 + ss;
}

}  // namespace

std::optional<std::int64_t> ParseDateSeconds(std::string_view text, bool endOfDay) {
    const auto seconds = ParseAnyDateSeconds(text, endOfDay);
    if (!seconds || *seconds < 0 || *seconds > std::int64_t(0xFFFFFFFF)) return std::nullopt;
    return seconds;
}

}  // namespace tavrel::keeping
