#pragma once

#include "utils/time/instant.h"

#include <QLocale>
#include <QString>

namespace tolvik {

// Dates and numbers in the user's locale, through ICU.
//
// Dates are asked for by skeleton, not by pattern: "yMMMd", "jm" (hour and
// minute in the locale's 12/24-hour habit), "EEE d MMM", "Hm"... ICU picks the
// locale's own order and punctuation. An empty locale means the process locale
// (QLocale()), an empty zone the local zone (localTimeZone()). Locales are
// ICU or BCP-47 names ("en_US", "de-DE"); zones are IANA ids ("Europe/Berlin").
// An unknown zone falls back to UTC.
QString formatDate(Instant instant, const QString& skeleton, const QString& locale = {}, const QString& timeZone = {});

// The instant with a fixed pattern ("EEE d MMM", "h:mm"): the locale's names, the pattern's order.
QString formatDatePattern(Instant instant, const QString& pattern, const QString& locale = {}, const QString& timeZone = {});

// The locale's pattern for a skeleton, e.g. "MMM d, y" for "yMMMd" in en_US.
QString datePattern(const QString& skeleton, const QString& locale = {});

// Locale numbers: grouping and decimal signs of the locale ("1,234.5" in en_US,
// "1.234,5" in de_DE), at most `maxFractionDigits` (rounded half-even).
QString formatNumber(double value, int maxFractionDigits = 3, const QString& locale = {});
QString formatInteger(qint64 value, const QString& locale = {});

// The locale the app formats in: the system's, except that the C and POSIX locales (no locale set,
// as on a bare session) read as US English, the language of the app's own fixed texts, so that one
// screen never mixes ICU's neutral 24-hour, year-first forms with "12:05 AM" and "Mar 7".
QLocale appLocaleFor(const QLocale& system);

} // namespace tolvik
