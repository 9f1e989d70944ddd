#include "core/calendar/scheduling_labels.h"

#include "utils/format/locale_format.h"

#include <QDateTime>
#include <QTimeZone>

namespace tolvik {
namespace {

const QString kSchedulingRangeSeparator = QStringLiteral(" \u2013 ");

// A calendar date formatted without any zone conversion: its UTC noon, read in UTC.
QString schedulingDateText(QDate date, const QString& skeleton)
{
    const QDateTime noon(date, QTime(12, 0), QTimeZone::utc());
    return formatDate(Instant::fromMillis(noon.toMSecsSinceEpoch()), skeleton, QString(), QStringLiteral("UTC"));
}

} // namespace

QString clockLabel(Instant at)
{
    return formatDate(at, QStringLiteral("jm"));
}

QString shortClockLabel(Instant at)
{
    return formatDatePattern(at, QStringLiteral("h:mm"));
}

QString dayMonthLabel(Instant at)
{
    return formatDatePattern(at, QStringLiteral("EEE d MMM"));
}

QString weekdayLabel(Instant at)
{
    return formatDate(at, QStringLiteral("E"), QString(), QStringLiteral("UTC"));
}

QString weekdayLabel(QDate date)
{
    return schedulingDateText(date, QStringLiteral("E"));
}

QString localWeekdayLabel(Instant at)
{
    return formatDate(at, QStringLiteral("E"));
}

QString timeRangeLabel(Instant start, Instant end)
{
    return clockLabel(start) + kSchedulingRangeSeparator + clockLabel(end);
}

QString whenLabel(Instant start, Instant end)
{
    return dayMonthLabel(start) + QStringLiteral(", ") + timeRangeLabel(start, end);
}

QString durationLabel(int minutes)
{
    if (minutes < 60 || minutes % 60 != 0)
        return QString::number(minutes) + QStringLiteral(" min");
    return QString::number(minutes / 60) + QStringLiteral(" hr");
}

QString rangeLabel(QDate first, QDate last)
{
    if (first == last)
        return schedulingDateText(first, QStringLiteral("yMMMd"));
    const QString year = QString::number(first.year());
    if (first.year() == last.year() && first.month() == last.month())
        return schedulingDateText(first, QStringLiteral("MMM")) + QLatin1Char(' ') + QString::number(first.day())
               + kSchedulingRangeSeparator + QString::number(last.day()) + QStringLiteral(", ") + year;
    if (first.year() == last.year())
        return schedulingDateText(first, QStringLiteral("MMMd")) + kSchedulingRangeSeparator
               + schedulingDateText(last, QStringLiteral("MMMd")) + QStringLiteral(", ") + year;
    return schedulingDateText(first, QStringLiteral("yMMMd")) + kSchedulingRangeSeparator
           + schedulingDateText(last, QStringLiteral("yMMMd"));
}

QString invitesSentLabel(int attendees)
{
    if (attendees > 1)
        return QStringLiteral("ICS invites emailed to all ") + QString::number(attendees)
               + QStringLiteral(" attendees, you included.");
    return QStringLiteral("An ICS invite was emailed to you.");
}

} // namespace tolvik
