#include "tavrel/shell/regional_locale.h"

namespace tavrel::shell {

namespace {

// The first character of a format that is no field letter and no quote: its separator.
char SeparatorOf(const QString& format, char fallback) {
    for (QChar c : format) {
        if (c.isLetter() || c == u'\'' || c.isSpace()) continue;
        return c.unicode() < 0x80 ? char(c.unicode()) : fallback;
    }
    return fallback;
}

}  // namespace

quillet::RegionalSettings RegionalFromLocale(const QLocale& locale) {
    quillet::RegionalSettings r;
    r.dateSeparator = SeparatorOf(locale.dateFormat(QLocale::ShortFormat), r.dateSeparator);
    r.timeSeparator = SeparatorOf(locale.timeFormat(QLocale::ShortFormat), r.timeSeparator);
    const QString decimal = locale.decimalPoint();
    if (decimal.size() == 1 && decimal[0].unicode() < 0x80)
        r.decimalSeparator = char(decimal[0].unicode());
    const std::string sep(1, r.dateSeparator);
    r.shortDatePattern = "DD" + sep + "MM" + sep + "YYYY";
    return r;
}

void ApplyUserLocale() {
    quillet::SetRegionalSettings(RegionalFromLocale(QLocale::system()));
}

}  // namespace tavrel::shell
