#pragma once

#include "utils/time/instant.h"

#include <QString>

#include <optional>
#include <string_view>

class QDateTime;
class QTimeZone;

namespace tolvik {

// How to read a timestamp that carries no zone ("2024-05-01T10:00:00").
enum class ZonelessAs {
    Utc,   // the backend's convention
    Local, // the user's zone (localTimeZone())
};

// ISO-8601 date-times as the backend writes them:
//   2024-05-01T10:00:00[.f{1,6}][Z | +02:00 | +0200]
// Microseconds are kept. Impossible dates and times (2024-02-30, 25:00) are refused.
std::optional<Instant> parseIsoStrict(QStringView text, ZonelessAs zoneless = ZonelessAs::Utc);

// Everything the strict form takes, plus what people and older payloads write:
// surrounding whitespace, a space (or a lower-case "t") between date and time,
// a date alone (midnight), minutes without seconds, lower-case "z", "+02" offsets,
// a comma before the fraction, and fractions longer than six digits (truncated).
std::optional<Instant> parseIsoLenient(QStringView text, ZonelessAs zoneless = ZonelessAs::Utc);
// The same over UTF-8 text, without making a QString of it.
std::optional<Instant> parseIsoLenientUtf8(std::string_view utf8, ZonelessAs zoneless = ZonelessAs::Utc);

// The wire form, always UTC: "2024-05-01T10:00:00.123Z", or six fraction
// digits when the sub-millisecond part is not zero ("...:00.123456Z").
QString formatWireTime(Instant instant);
// The same into `buffer` (at least kWireTimeMaxBytes), for writers of large files; the length written.
inline constexpr int kWireTimeMaxBytes = 64;
int writeWireTime(Instant instant, char* buffer);

// Display conversions. QDateTime keeps milliseconds: microseconds are dropped
// (rounded towards the past).
QDateTime toDateTime(Instant instant, const QTimeZone& zone);
QDateTime toLocalDateTime(Instant instant);
// Nothing for an invalid QDateTime.
std::optional<Instant> instantFromDateTime(const QDateTime& dateTime);

} // namespace tolvik
