#pragma once

#include <QtGlobal>

#include <compare>

namespace tolvik {

// A point in time as UTC microseconds since the Unix epoch. QDateTime keeps
// only milliseconds, and the backend's timestamps carry microseconds.
class Instant
{
public:
    constexpr Instant() = default;

    static constexpr Instant fromMicros(qint64 micros) { return Instant(micros); }
    static constexpr Instant fromMillis(qint64 millis) { return Instant(millis * 1000); }
    static constexpr Instant fromSeconds(qint64 seconds) { return Instant(seconds * 1000000); }

    constexpr qint64 micros() const { return _micros; }
    constexpr qint64 millis() const { return floorDiv(_micros, 1000); }
    constexpr qint64 seconds() const { return floorDiv(_micros, 1000000); }

    constexpr Instant plusMicros(qint64 micros) const { return Instant(_micros + micros); }
    constexpr Instant plusMillis(qint64 millis) const { return Instant(_micros + millis * 1000); }
    constexpr qint64 microsSince(Instant earlier) const { return _micros - earlier._micros; }
    constexpr qint64 millisSince(Instant earlier) const { return floorDiv(_micros - earlier._micros, 1000); }

    constexpr auto operator<=>(const Instant&) const = default;

private:
    constexpr explicit Instant(qint64 micros) : _micros(micros) {}
    static constexpr qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

    qint64 _micros = 0;
};

} // namespace tolvik
