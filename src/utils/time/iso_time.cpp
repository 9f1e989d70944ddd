#include "utils/time/iso_time.h"

#include "utils/time/local_zone.h"

#include <QDateTime>
#include <QTimeZone>

#include <array>
#include <cstdio>
#include <limits>

namespace tolvik {
namespace {

enum class IsoMode { Strict, Lenient };

struct IsoFields
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int micros = 0;
    bool hasOffset = false;
    int offsetSeconds = 0;
};

constexpr qint64 kIsoMicrosPerSecond = 1000000;

bool isoIsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int isoDaysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isoIsLeapYear(year) ? 29 : days[size_t(month - 1)];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
qint64 isoDaysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

struct IsoCivilDate
{
    qint64 year;
    unsigned month;
    unsigned day;
};

IsoCivilDate isoCivilFromDays(qint64 z)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 y = qint64(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

char16_t isoUnitAt(QStringView text, qsizetype at)
{
    return text[at].unicode();
}

char16_t isoUnitAt(std::string_view text, qsizetype at)
{
    return char16_t(static_cast<unsigned char>(text[size_t(at)]));
}

// The spaces QStringView::trimmed takes off, as far as ASCII goes.
bool isoAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

QStringView isoTrimmed(QStringView text)
{
    return text.trimmed();
}

std::string_view isoTrimmed(std::string_view text)
{
    while (!text.empty() && isoAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isoAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Over UTF-16 text, or over ASCII bytes (stored files read without a QString per value).
template<typename View>
class IsoScanner
{
public:
    explicit IsoScanner(View text) : _text(text) {}

    bool atEnd() const { return _pos >= qsizetype(_text.size()); }
    char16_t peek() const { return atEnd() ? u'\0' : char16_t(isoUnitAt(_text, _pos)); }
    bool accept(char16_t c)
    {
        if (peek() != c || atEnd())
            return false;
        ++_pos;
        return true;
    }
    static bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
    // Exactly `count` ASCII digits.
    bool digits(int count, int& out)
    {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (!isDigit(peek()))
                return false;
            value = value * 10 + (peek() - u'0');
            ++_pos;
        }
        out = value;
        return true;
    }
    // One or more digits, the first six read as microseconds. Returns the count.
    int fraction(int& micros)
    {
        int count = 0;
        int value = 0;
        while (isDigit(peek())) {
            if (count < 6)
                value = value * 10 + (peek() - u'0');
            ++count;
            ++_pos;
        }
        for (int i = count; i < 6; ++i)
            value *= 10;
        micros = value;
        return count;
    }

private:
    View _text;
    qsizetype _pos = 0;
};

template<typename View>
std::optional<IsoFields> isoScan(View text, IsoMode mode)
{
    const bool lenient = mode == IsoMode::Lenient;
    if (lenient)
        text = isoTrimmed(text);
    IsoScanner<View> in(text);
    IsoFields f;
    if (!in.digits(4, f.year) || !in.accept(u'-') || !in.digits(2, f.month) || !in.accept(u'-')
        || !in.digits(2, f.day))
        return std::nullopt;
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > isoDaysInMonth(f.year, f.month))
        return std::nullopt;
    if (in.atEnd())
        return lenient ? std::optional(f) : std::nullopt;

    const bool separated = in.accept(u'T') || (lenient && (in.accept(u't') || in.accept(u' ')));
    if (!separated)
        return std::nullopt;
    if (!in.digits(2, f.hour) || !in.accept(u':') || !in.digits(2, f.minute))
        return std::nullopt;
    if (in.accept(u':')) {
        if (!in.digits(2, f.second))
            return std::nullopt;
        if (in.accept(u'.') || (lenient && in.accept(u','))) {
            const int count = in.fraction(f.micros);
            if (count == 0 || (!lenient && count > 6))
                return std::nullopt;
        }
    } else if (!lenient) {
        return std::nullopt;
    }
    if (f.hour > 23 || f.minute > 59 || f.second > 59)
        return std::nullopt;

    if (in.accept(u'Z') || (lenient && in.accept(u'z'))) {
        f.hasOffset = true;
    } else if (in.peek() == u'+' || in.peek() == u'-') {
        const int sign = in.peek() == u'-' ? -1 : 1;
        in.accept(in.peek());
        int hours = 0;
        int minutes = 0;
        if (!in.digits(2, hours))
            return std::nullopt;
        if (in.accept(u':')) {
            if (!in.digits(2, minutes))
                return std::nullopt;
        } else if (!in.atEnd()) {
            if (!in.digits(2, minutes))
                return std::nullopt;
        } else if (!lenient) {
            return std::nullopt; // "+02" alone
        }
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        f.hasOffset = true;
        f.offsetSeconds = sign * (hours * 3600 + minutes * 60);
    }
    if (!in.atEnd())
        return std::nullopt;
    return f;
}

std::optional<Instant> isoToInstant(const IsoFields& f, ZonelessAs zoneless)
{
    if (!f.hasOffset && zoneless == ZonelessAs::Local) {
        const QDateTime local(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second), localTimeZone());
        if (!local.isValid())
            return std::nullopt;
        return Instant::fromMicros(local.toMSecsSinceEpoch() * 1000 + f.micros);
    }
    const qint64 days = isoDaysFromCivil(f.year, unsigned(f.month), unsigned(f.day));
    const qint64 seconds = days * 86400 + f.hour * 3600 + f.minute * 60 + f.second - f.offsetSeconds;
    return Instant::fromMicros(seconds * kIsoMicrosPerSecond + f.micros);
}

} // namespace

std::optional<Instant> parseIsoStrict(QStringView text, ZonelessAs zoneless)
{
    const auto fields = isoScan(text, IsoMode::Strict);
    return fields ? isoToInstant(*fields, zoneless) : std::nullopt;
}

std::optional<Instant> parseIsoLenient(QStringView text, ZonelessAs zoneless)
{
    const auto fields = isoScan(text, IsoMode::Lenient);
    return fields ? isoToInstant(*fields, zoneless) : std::nullopt;
}

std::optional<Instant> parseIsoLenientUtf8(std::string_view utf8, ZonelessAs zoneless)
{
    // Beyond ASCII the text's own spaces count too: that is the QString reader's to judge.
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80)
            return parseIsoLenient(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), zoneless);
    const auto fields = isoScan(utf8, IsoMode::Lenient);
    return fields ? isoToInstant(*fields, zoneless) : std::nullopt;
}

int writeWireTime(Instant instant, char* buffer)
{
    const qint64 micros = instant.micros();
    const qint64 seconds = instant.seconds();
    const qint64 subMicros = micros - seconds * kIsoMicrosPerSecond; // 0..999999
    qint64 days = seconds / 86400;
    qint64 secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // Times come in runs of the same day (a file's spans, a list's rows): the calendar
    // arithmetic is done once per day, per thread.
    struct DayCache
    {
        qint64 days = std::numeric_limits<qint64>::min();
        IsoCivilDate date{};
    };
    thread_local DayCache cache;
    if (cache.days != days) {
        cache.days = days;
        cache.date = isoCivilFromDays(days);
    }
    const IsoCivilDate date = cache.date;
    const bool sixDigits = subMicros % 1000 != 0;
    const int hour = int(secondOfDay / 3600);
    const int minute = int(secondOfDay / 60 % 60);
    const int second = int(secondOfDay % 60);
    int length = 0;
    if (date.year >= 0 && date.year <= 9999) {
        // Two digits at a time from a table: queue files and lists of thousands of rows format
        // their times, and printf (or a division per digit) is slow.
        static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                        "8081828384858687888990919293949596979899";
        const auto put2 = [&buffer, &length](unsigned value) {
            buffer[length++] = pairs[2 * value];
            buffer[length++] = pairs[2 * value + 1];
        };
        const auto year = unsigned(date.year);
        put2(year / 100);
        put2(year % 100);
        buffer[length++] = '-';
        put2(date.month);
        buffer[length++] = '-';
        put2(date.day);
        buffer[length++] = 'T';
        put2(unsigned(hour));
        buffer[length++] = ':';
        put2(unsigned(minute));
        buffer[length++] = ':';
        put2(unsigned(second));
        buffer[length++] = '.';
        const auto sub = unsigned(subMicros);
        if (sixDigits) {
            put2(sub / 10000);
            put2(sub / 100 % 100);
            put2(sub % 100);
        } else {
            buffer[length++] = char('0' + sub / 100000);
            put2(sub / 1000 % 100);
        }
        buffer[length++] = 'Z';
    } else {
        length = sixDigits
            ? std::snprintf(buffer, kWireTimeMaxBytes, "%04lld-%02u-%02uT%02d:%02d:%02d.%06lldZ",
                            static_cast<long long>(date.year), date.month, date.day, hour, minute, second,
                            static_cast<long long>(subMicros))
            : std::snprintf(buffer, kWireTimeMaxBytes, "%04lld-%02u-%02uT%02d:%02d:%02d.%03lldZ",
                            static_cast<long long>(date.year), date.month, date.day, hour, minute, second,
                            static_cast<long long>(subMicros / 1000));
    }
    return length;
}

QString formatWireTime(Instant instant)
{
    char buffer[kWireTimeMaxBytes];
    const int length = writeWireTime(instant, buffer);
    return QString::fromLatin1(buffer, length);
}

QDateTime toDateTime(Instant instant, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(instant.millis(), zone);
}

QDateTime toLocalDateTime(Instant instant)
{
    return toDateTime(instant, localTimeZone());
}

std::optional<Instant> instantFromDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return std::nullopt;
    return Instant::fromMillis(dateTime.toMSecsSinceEpoch());
}

} // namespace tolvik
