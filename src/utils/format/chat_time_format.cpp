#include "utils/format/chat_time_format.h"

#include "utils/format/locale_format.h"
#include "utils/time/local_zone.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <cmath>

namespace tolvik {
namespace {

// These texts are English whatever the user's locale.
const char* const kChatTimeLocale = "en_US";

QDateTime chatTimeLocal(Instant instant)
{
    return QDateTime::fromMSecsSinceEpoch(instant.millis(), localTimeZone());
}

QString chatTimeTwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Halves away from zero.
qint64 chatTimeRound(double value)
{
    return std::llround(value);
}

// A date's text depends on its local day alone, and formatting one through ICU
// costs a calendar copy per call: the texts are kept per local day, for each
// thread, and dropped wholesale past a bound.
constexpr qsizetype kChatTimeDayTextLimit = 1024;

enum class ChatTimeDayForm { shortDate, shortDateWithYear, weekday };

QString chatTimeDayText(Instant instant, ChatTimeDayForm form)
{
    thread_local QHash<qint64, QString> kept[3];
    QHash<qint64, QString>& forForm = kept[int(form)];
    const QTimeZone zone = localTimeZone();
    const qint64 day = QDateTime::fromMSecsSinceEpoch(instant.millis(), zone).date().toJulianDay();
    if (const auto found = forForm.constFind(day); found != forForm.constEnd())
        return *found;
    if (forForm.size() >= kChatTimeDayTextLimit)
        forForm.clear();
    const QString skeleton = form == ChatTimeDayForm::weekday             ? QStringLiteral("EEE")
                             : form == ChatTimeDayForm::shortDateWithYear ? QStringLiteral("yMMMd")
                                                                           : QStringLiteral("MMMd");
    const QString text = formatDate(instant, skeleton, QString::fromLatin1(kChatTimeLocale), QString::fromLatin1(zone.id()));
    forForm.insert(day, text);
    return text;
}

// "Mar 7" within the current year; "Mar 7, 2024" from another, which a day and month alone would hide.
QString chatTimeShortDate(Instant instant, const QDateTime& local, const QDateTime& now)
{
    return chatTimeDayText(instant, local.date().year() == now.date().year() ? ChatTimeDayForm::shortDate
                                                                             : ChatTimeDayForm::shortDateWithYear);
}

QString chatTimeWeekday(Instant instant)
{
    return chatTimeDayText(instant, ChatTimeDayForm::weekday);
}

// Calendar days from `earlier` to `later`, both cut to their local midnight.
// Rounded hours, so a 23- or 25-hour day across a daylight-saving change is one day.
qint64 chatTimeCalendarDaysBetween(const QDateTime& later, const QDateTime& earlier)
{
    // startOfDay: where a zone skips midnight, the day starts at its first moment.
    const QTimeZone zone = localTimeZone();
    const QDateTime laterMidnight = later.date().startOfDay(zone);
    const QDateTime earlierMidnight = earlier.date().startOfDay(zone);
    const qint64 hours = (laterMidnight.toMSecsSinceEpoch() - earlierMidnight.toMSecsSinceEpoch()) / 3600000;
    return chatTimeRound(double(hours) / 24.0);
}

QString chatTimeClock(Instant instant, const QDateTime& local, const QDateTime& now)
{
    const qint64 days = chatTimeCalendarDaysBetween(now, local);
    if (days >= 1 && days <= 6)
        return chatTimeWeekday(instant);
    if (days >= 7)
        return chatTimeShortDate(instant, local, now);
    return chatTimeTwoDigits(local.time().hour()) + QLatin1Char(':') + chatTimeTwoDigits(local.time().minute());
}

QString chatTimeCompact(Instant instant, const QDateTime& local, const QDateTime& now, qint64 minutes)
{
    const qint64 days = chatTimeCalendarDaysBetween(now, local);
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days >= 7)
        return chatTimeShortDate(instant, local, now);
    if (days != 0)
        return chatTimeWeekday(instant);
    if (minutes >= 60)
        return QString::number(minutes / 60) + QLatin1Char('h');
    return QString::number(minutes) + QLatin1Char('m');
}

QString chatTimeCount(qint64 count, const char* unit)
{
    const QString word = QString::fromLatin1(unit);
    if (count == 1)
        return QStringLiteral("1 ") + word;
    return QString::number(count) + QLatin1Char(' ') + word + QLatin1Char('s');
}

// Whole calendar months from `earlier` to `later` (local), one less when the
// earlier moment moved forward by that many months lands after `later`.
qint64 chatTimeCalendarMonths(const QDateTime& earlier, const QDateTime& later)
{
    qint64 months = qint64(later.date().year() - earlier.date().year()) * 12 + later.date().month()
                    - earlier.date().month();
    const QDateTime moved(earlier.date().addMonths(int(months)), earlier.time(), localTimeZone());
    if (moved > later)
        --months;
    return months;
}

QString chatTimeDistanceWords(qint64 minutes, const QDateTime& earlier, const QDateTime& later)
{
    if (minutes == 0)
        return QStringLiteral("less than a minute");
    if (minutes < 2)
        return QStringLiteral("1 minute");
    if (minutes < 45)
        return QString::number(minutes) + QStringLiteral(" minutes");
    if (minutes < 90)
        return QStringLiteral("about 1 hour");
    if (minutes < 1440)
        return QStringLiteral("about ") + chatTimeCount(chatTimeRound(double(minutes) / 60.0), "hour");
    if (minutes < 2520)
        return QStringLiteral("1 day");
    if (minutes < 43200)
        return chatTimeCount(chatTimeRound(double(minutes) / 1440.0), "day");
    if (minutes < 86400)
        return QStringLiteral("about ") + chatTimeCount(chatTimeRound(double(minutes) / 43200.0), "month");

    const qint64 months = chatTimeCalendarMonths(earlier, later);
    if (months < 12)
        return chatTimeCount(chatTimeRound(double(minutes) / 43200.0), "month");
    const qint64 years = months / 12;
    const qint64 rest = months % 12;
    if (rest < 3)
        return QStringLiteral("about ") + chatTimeCount(years, "year");
    if (rest < 9)
        return QStringLiteral("over ") + chatTimeCount(years, "year");
    return QStringLiteral("almost ") + chatTimeCount(years + 1, "year");
}

} // namespace

QString messageTimeOfDay(Instant instant)
{
    const QTime time = chatTimeLocal(instant).time();
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QString::number(hour12) + QLatin1Char(':') + chatTimeTwoDigits(time.minute())
           + (time.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString formatRelativeTime(Instant instant, Instant now, RelativeTimeStyle style)
{
    const QDateTime local = chatTimeLocal(instant);
    const QDateTime localNow = chatTimeLocal(now);
    if (style == RelativeTimeStyle::clock)
        return chatTimeClock(instant, local, localNow);

    // Truncated towards zero: anything in the future is under a minute.
    const qint64 minutes = now.microsSince(instant) / 60000000;
    if (minutes < 1)
        return style == RelativeTimeStyle::compact ? QStringLiteral("now") : QStringLiteral("Just now");
    if (style == RelativeTimeStyle::compact)
        return chatTimeCompact(instant, local, localNow, minutes);

    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m ago");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("h ago");
    const qint64 days = hours / 24;
    if (days < 7)
        return QString::number(days) + QStringLiteral("d ago");
    return chatTimeShortDate(instant, local, localNow);
}

QString formatTimeDistance(Instant instant, Instant reference)
{
    const bool future = instant > reference;
    const Instant earlierInstant = future ? reference : instant;
    const Instant laterInstant = future ? instant : reference;
    const QDateTime earlier = chatTimeLocal(earlierInstant);
    const QDateTime later = chatTimeLocal(laterInstant);

    const qint64 offsetChange = later.offsetFromUtc() - earlier.offsetFromUtc();
    const qint64 seconds = laterInstant.microsSince(earlierInstant) / 1000000 - offsetChange;
    const qint64 minutes = chatTimeRound(double(seconds) / 60.0);

    const QString words = chatTimeDistanceWords(minutes, earlier, later);
    if (future)
        return QStringLiteral("in ") + words;
    return words + QStringLiteral(" ago");
}

} // namespace tolvik
