// The user's regional format (the separators of dates, times and decimal numbers) taken from a
// Qt locale into the process-wide record that the protocol text and TXEdit use.
#pragma once

#include <QLocale>

#include "quillet/regional.h"

namespace tavrel::shell {

// The separators of `locale`; a separator that is not a single ASCII character keeps the
// record's default.
quillet::RegionalSettings RegionalFromLocale(const QLocale& locale);

// Sets the process-wide record from the user's locale (at start-up).
void ApplyUserLocale();

}  // namespace tavrel::shell
