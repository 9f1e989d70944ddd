#include "models/calendar/calendar_upcoming_rules.h"

#include "core/calendar/calendar_days.h"
#include "core/calendar/scheduling_labels.h"
#include "core/links/desktop_links.h"
#include "core/links/internal_links.h"
#include "models/calendar/calendar_entry_rules.h"
#include "utils/format/locale_format.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QUrl>

#include <algorithm>

namespace tolvik {
namespace {

bool upcomingMeetingOpen(const CalendarMeetingItem& meeting)
{
    return meeting.status == CalendarMeetingStatus::scheduled || meeting.status == CalendarMeetingStatus::started;
}

// A "yyyy-MM-dd" date at local midnight.
std::optional<Instant> upcomingLocalDay(const QString& key)
{
    const QDate date = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return instantFromDateTime(QDateTime(date, QTime(0, 0), localTimeZone()));
}

// The local day last looked up: upcoming entries come sorted, so most fall on the day before them
// and need no conversion to local time.
struct UpcomingDayMemo
{
    Instant from;
    Instant until;
    QString key;
};

QString upcomingDayKeyOf(const CalendarItem& item, std::optional<UpcomingDayMemo>& memo)
{
    const QStringList days = allDayKeys(item);
    if (!days.isEmpty())
        return days.first();
    Instant start;
    std::visit([&start](const auto& entry) {
        using T = std::decay_t<decltype(entry)>;
        if constexpr (std::is_same_v<T, CalendarDueItem>)
            start = entry.startAt.value_or(Instant());
        else
            start = entry.startAt;
    }, item);
    if (memo && memo->from <= start && start < memo->until)
        return memo->key;
    const Instant from = startOfDay(start);
    memo = UpcomingDayMemo{from, addDays(from, 1), dayKey(start)};
    return memo->key;
}

} // namespace

bool isOutsideJoinLink(const QString& link)
{
    return !QUrl(link).scheme().isEmpty();
}

std::optional<QString> meetingJoinLink(const CalendarItem& item)
{
    const auto* meeting = std::get_if<CalendarMeetingItem>(&item);
    if (!meeting)
        return std::nullopt;
    if (meeting->externalLink) {
        const QString text = meeting->externalLink->trimmed();
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && isHttpAddress(url))
            return text;
    }
    const QString code = meeting->meetingCode.value_or(QString()).trimmed();
    if (meeting->source == CalendarSource::tolvik && !code.isEmpty() && upcomingMeetingOpen(*meeting))
        return codeRoute(QStringLiteral("/meet"), code);
    return std::nullopt;
}

std::optional<HiddenBusyBlock> busyRefOf(const CalendarItem& item)
{
    if (const auto* meeting = std::get_if<CalendarMeetingItem>(&item)) {
        if (upcomingMeetingOpen(*meeting))
            return HiddenBusyBlock{meeting->id, QStringLiteral("meeting")};
        return std::nullopt;
    }
    if (const auto* due = std::get_if<CalendarDueItem>(&item)) {
        if (due->startAt && due->source == CalendarSource::tolvik)
            return HiddenBusyBlock{due->id, QStringLiteral("task")};
    }
    return std::nullopt;
}

QString calendarEventWhen(const CalendarItem& item, Instant now)
{
    if (const std::optional<CalendarSpan> span = entrySpan(item, now))
        return whenLabel(span->start, span->end);
    const QStringList days = allDayKeys(item);
    const std::optional<Instant> first = days.isEmpty() ? std::nullopt : upcomingLocalDay(days.first());
    return dayMonthLabel(first.value_or(now)) + QStringLiteral(", all day");
}

QList<CalendarDayGroup> groupUpcomingByDay(const QList<CalendarItem>& entries, Instant today)
{
    const Instant day = startOfDay(today);
    const QString todayKey = dayKey(day);
    const QString tomorrowKey = dayKey(addDays(day, 1));
    QHash<QString, qsizetype> at;
    QList<CalendarDayGroup> groups;
    std::optional<UpcomingDayMemo> memo;
    for (const CalendarItem& item : entries) {
        QString key = upcomingDayKeyOf(item, memo);
        if (key < todayKey)
            key = todayKey;
        auto found = at.constFind(key);
        if (found == at.constEnd()) {
            found = at.insert(key, groups.size());
            CalendarDayGroup group;
            group.key = key;
            groups.append(std::move(group));
        }
        groups[*found].items.append(item);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const CalendarDayGroup& a, const CalendarDayGroup& b) { return a.key < b.key; });
    for (CalendarDayGroup& group : groups) {
        group.today = group.key == todayKey;
        if (group.today)
            group.label = QStringLiteral("Today");
        else if (group.key == tomorrowKey)
            group.label = QStringLiteral("Tomorrow");
        else if (const std::optional<Instant> date = upcomingLocalDay(group.key))
            group.label = formatDatePattern(*date, QStringLiteral("EEE, MMM d"));
        else
            group.label = group.key;
    }
    return groups;
}

QString upcomingClockText(Instant at)
{
    const QTime time = toLocalDateTime(at).time();
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QString::number(hour) + QLatin1Char(':') + QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'))
           + (time.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

} // namespace tolvik
