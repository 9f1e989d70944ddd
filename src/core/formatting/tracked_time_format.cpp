#include "core/formatting/tracked_time_format.h"

#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

const QRegularExpression& trackedClockDuration()
{
    static const QRegularExpression re(QStringLiteral("^(\\d+):([0-5]?\\d)$"));
    return re;
}

const QRegularExpression& trackedDurationPart()
{
    static const QRegularExpression re(QStringLiteral("^(\\d+(?:\\.\\d+)?)\\s*(hours?|hrs?|h|minutes?|mins?|m)?"));
    return re;
}

const QRegularExpression& trackedPartSeparator()
{
    static const QRegularExpression re(QStringLiteral("^[\\s,]+"));
    return re;
}

const QRegularExpression& trackedColonTime()
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    return re;
}

const QRegularExpression& trackedCompactTime()
{
    static const QRegularExpression re(QStringLiteral("^\\d{3,4}$"));
    return re;
}

const QRegularExpression& trackedHourOnly()
{
    static const QRegularExpression re(QStringLiteral("^\\d{1,2}$"));
    return re;
}

const QRegularExpression& trackedBlanks()
{
    static const QRegularExpression re(QStringLiteral("\\s+"));
    return re;
}

} // namespace

QString formatTrackedDuration(qint64 minutes)
{
    const qint64 m = qMax<qint64>(0, minutes);
    if (m < 60)
        return QStringLiteral("%1m").arg(m);
    if (m % 60 == 0)
        return QStringLiteral("%1h").arg(m / 60);
    return QStringLiteral("%1h %2m").arg(m / 60).arg(m % 60);
}

double roundTrackedCents(double value)
{
    // Settling the millionths of a cent first drops the binary noise below the typed decimal.
    const double scaled = std::round(value * 100.0 * 1e6) / 1e6;
    return std::round(scaled) / 100.0;
}

QString formatTrackerSeconds(qint64 seconds)
{
    // A block piece under a minute still took time: "<1m", never "0m".
    if (seconds < 60)
        return QStringLiteral("<1m");
    return formatTrackedDuration((seconds + 30) / 60);
}

QString formatMultiplier(double value)
{
    const double rounded = roundTrackedCents(value);
    // A whole figure reads without decimals; one past any integer (a server's 1e30) as a double.
    const bool whole = rounded == std::floor(rounded) && std::abs(rounded) < 9.0e15;
    const QString number = whole ? QString::number(static_cast<qint64>(rounded))
                                 : QString::number(rounded, 'g', QLocale::FloatingPointShortest);
    return number + QChar(0x00D7);
}

QString formatTrackedTimeOfDay(QTime time)
{
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Seconds and what ties them to the minutes ("HH:mm:ss", "h.mm.ss a").
    static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
    format.remove(seconds);
    return locale.toString(time, format.trimmed());
}

QString formatTrackedMoment(Instant moment, Instant now)
{
    const QDateTime local = toLocalDateTime(moment);
    const QLocale locale;
    const QString time = formatTrackedTimeOfDay(local.time());
    if (local.date() == toLocalDateTime(now).date())
        return time;
    return locale.toString(local.date(), QStringLiteral("MMM d")) + QStringLiteral(", ") + time;
}

std::optional<qint64> parseTrackedDuration(const QString& text)
{
    const QString input = text.trimmed().toLower();
    if (input.isEmpty())
        return std::nullopt;
    if (const auto clock = trackedClockDuration().match(input); clock.hasMatch()) {
        bool read = false;
        const qint64 hours = clock.captured(1).toLongLong(&read);
        // Hours past the most a duration can be (or past what a number holds) refuse the text.
        if (!read || hours > kMaxTypedDurationMinutes / 60)
            return std::nullopt;
        const qint64 minutes = hours * 60 + clock.captured(2).toLongLong();
        return minutes > 0 && minutes <= kMaxTypedDurationMinutes ? std::optional<qint64>(minutes) : std::nullopt;
    }
    double sum = 0;
    bool readPart = false;
    QString rest = input;
    while (true) {
        if (const auto sep = trackedPartSeparator().match(rest); sep.hasMatch())
            rest = rest.mid(sep.capturedLength());
        if (rest.isEmpty()) {
            if (!readPart)
                return std::nullopt;
            // Checked as a double first: a sum past qint64 has no integer to round to.
            const double rounded = std::round(sum);
            if (!(rounded > 0) || rounded > double(kMaxTypedDurationMinutes))
                return std::nullopt;
            return static_cast<qint64>(rounded);
        }
        const auto part = trackedDurationPart().match(rest);
        if (!part.hasMatch())
            return std::nullopt;
        const double number = part.captured(1).toDouble();
        sum += part.captured(2).startsWith(QLatin1Char('h')) ? number * 60 : number;
        readPart = true;
        rest = rest.mid(part.capturedLength());
    }
}

std::optional<qint64> parseTimeOfDay(const QString& text)
{
    QString input = text.trimmed().toLower().remove(trackedBlanks());
    if (input.isEmpty())
        return std::nullopt;
    const bool pm = input.endsWith(QLatin1String("pm"));
    const bool am = input.endsWith(QLatin1String("am"));
    if (am || pm)
        input.chop(2);
    qint64 hour = 0;
    qint64 minute = 0;
    if (const auto colon = trackedColonTime().match(input); colon.hasMatch()) {
        hour = colon.captured(1).toLongLong();
        minute = colon.captured(2).toLongLong();
    } else if (trackedCompactTime().match(input).hasMatch()) {
        hour = input.left(input.size() - 2).toLongLong();
        minute = input.right(2).toLongLong();
    } else if (trackedHourOnly().match(input).hasMatch()) {
        hour = input.toLongLong();
    } else {
        return std::nullopt;
    }
    if (minute >= 60)
        return std::nullopt;
    if (pm && hour < 12)
        hour += 12;
    else if (am && hour == 12)
        hour = 0;
    if (hour >= 24)
        return std::nullopt;
    return hour * 60 + minute;
}

std::optional<std::pair<Instant, Instant>> resolvePauseTimes(Instant day, const QString& startText,
                                                             const QString& endText)
{
    const auto start = parseTimeOfDay(startText);
    const auto end = parseTimeOfDay(endText);
    if (!start || !end)
        return std::nullopt;
    const QDate date = toLocalDateTime(day).date();
    const QTimeZone zone = localTimeZone();
    const auto at = [&zone](QDate on, qint64 minutes) {
        return instantFromDateTime(
            QDateTime(on, QTime(static_cast<int>(minutes / 60), static_cast<int>(minutes % 60)), zone));
    };
    const auto from = at(date, *start);
    const auto to = at(*end < *start ? date.addDays(1) : date, *end);
    if (!from || !to)
        return std::nullopt;
    return std::pair{*from, *to};
}

QString formatTrackerClock(qint64 seconds)
{
    const qint64 count = std::max<qint64>(seconds, 0);
    return QString::number(count / 3600) + u':' + QStringLiteral("%1").arg(count % 3600 / 60, 2, 10, QLatin1Char('0')) + u':'
           + QStringLiteral("%1").arg(count % 60, 2, 10, QLatin1Char('0'));
}

} // namespace tolvik
