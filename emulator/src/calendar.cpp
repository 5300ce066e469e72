#include "calendar.h"

#include <cstdio>
#include <string>

#include "quillet/datetime.h"

namespace fnemu {

std::optional<Moment> ParseMoment(std::string_view text) {
    const std::string s(text);
    quillet::DateTimeFields f;
    int used = 0;
    char sep = 0;
    const int n = std::sscanf(s.c_str(), "%4d-%2d-%2d%n%c%2d:%2d:%2d", &f.year, &f.month, &f.day,
                              &used, &sep, &f.hour, &f.minute, &f.second);
    if (n < 3) return std::nullopt;
    if (n == 3) {
        f.hour = f.minute = f.second = 0;
        if (std::size_t(used) != s.size()) return std::nullopt;  // the date alone
    } else if ((sep != 'T' && sep != ' ') || n < 6) {
        return std::nullopt;
    }
    if (n == 6) f.second = 0;
    TDateTime value;
    if (f.year < 2000 || f.year > 2037 || !quillet::TryEncodeDateTime(f, value))
        return std::nullopt;
    return Moment(UNIXdtToLong(value));
}

TDateTime ToDateTime(Moment m) {
    return LongToUNIXdt(m);
}

}  // namespace fnemu
