#include "models/calendar/calendar_screen_rules.h"

#include "core/calendar/calendar_duration.h"
#include "core/calendar/scheduling_labels.h"
#include "models/calendar/calendar_entry_rules.h"
#include "models/time_tracking/time_entry.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>

namespace tolvik {
namespace {

constexpr qint64 kScreenRulesMinuteMicros = 60LL * 1'000'000;

std::optional<Instant> screenRulesDueDay(const QString& dueDate)
{
    const QDate date = QDate::fromString(dueDate.left(10), Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return instantFromDateTime(QDateTime(date, QTime(0, 0), localTimeZone()));
}

} // namespace

std::optional<CalendarViewMode> calendarRouteView(const std::optional<QString>& value)
{
    if (!value)
        return std::nullopt;
    for (CalendarViewMode mode : calendarViewModes()) {
        if (calendarViewName(mode) == *value)
            return mode;
    }
    return std::nullopt;
}

bool calendarRouteOpensNew(const std::optional<QString>& value)
{
    return value && *value == QStringLiteral("1");
}

int calendarHeaderFold(int headerWidth, const QList<int>& widths, int titleWidth)
{
    const int room = std::max(kCalendarTitleRoom, titleWidth);
    for (int fold = 0; fold < widths.size(); ++fold) {
        if (headerWidth - kCalendarHeaderChrome - widths[fold] >= room)
            return fold;
    }
    return std::max(0, int(widths.size()) - 1);
}

Instant nextHalfHour(Instant now)
{
    const QDateTime local = toLocalDateTime(now);
    const QDateTime hour(local.date(), QTime(local.time().hour(), 0), localTimeZone());
    const QDateTime next = local.time().minute() <= 29 ? hour.addSecs(30 * 60) : hour.addSecs(60 * 60);
    return instantFromDateTime(next).value_or(now);
}

std::optional<CalendarShortcut> calendarShortcutFor(int key, int modifiers, bool editableFocused)
{
    if (key == Qt::Key_Escape)
        return CalendarShortcut::close;
    const int chords = modifiers & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (chords != 0 || editableFocused)
        return std::nullopt;
    switch (key) {
    case Qt::Key_T: return CalendarShortcut::today;
    case Qt::Key_D: return CalendarShortcut::day;
    case Qt::Key_X: return CalendarShortcut::fourDays;
    case Qt::Key_W: return CalendarShortcut::week;
    case Qt::Key_M: return CalendarShortcut::month;
    case Qt::Key_A: return CalendarShortcut::agenda;
    case Qt::Key_J: return CalendarShortcut::previous;
    case Qt::Key_K: return CalendarShortcut::next;
    case Qt::Key_C: return CalendarShortcut::create;
    default: return std::nullopt;
    }
}

CalendarPaneKind calendarPaneKind(bool hasDraft, bool settingsOpen, const std::optional<CalendarItem>& selected,
                                  bool gamification)
{
    if (hasDraft)
        return CalendarPaneKind::draft;
    if (settingsOpen)
        return CalendarPaneKind::settings;
    if (!selected)
        return CalendarPaneKind::weekIndex;
    if (std::holds_alternative<CalendarMeetingItem>(*selected))
        return CalendarPaneKind::meeting;
    if (std::holds_alternative<CalendarCallItem>(*selected))
        return CalendarPaneKind::call;
    if (std::holds_alternative<CalendarDueItem>(*selected))
        return CalendarPaneKind::due;
    return gamification ? CalendarPaneKind::tracked : CalendarPaneKind::weekIndex;
}

QList<CalendarItem> calendarWeekItems(const QList<CalendarItem>& items, Instant anchor, Instant now)
{
    const Instant start = startOfWeek(anchor);
    const Instant end = addDays(start, 7);
    QList<CalendarItem> week;
    for (const CalendarItem& item : items) {
        if (const auto* due = std::get_if<CalendarDueItem>(&item)) {
            const std::optional<Instant> day = screenRulesDueDay(due->dueDate);
            if (day && *day >= start && *day < end)
                week.append(item);
            continue;
        }
        const std::optional<CalendarSpan> span = entrySpan(item, now);
        if (span && span->start < end && span->end > start)
            week.append(item);
    }
    return week;
}

QString calendarFailedBannerText(bool hasEntries, bool offline)
{
    if (offline)
        return hasEntries ? QStringLiteral("You're offline. Showing what was last loaded.")
                          : QStringLiteral("You're offline. Your calendar loads by itself once this computer is back online.");
    return hasEntries ? QStringLiteral("Showing what was last loaded. Couldn't refresh your calendar.")
                      : QStringLiteral("Couldn't load your calendar.");
}

QString calendarLeftOutBannerText(qsizetype leftOut)
{
    return leftOut == 1 ? QStringLiteral("1 more entry in these days is not shown.")
                        : QStringLiteral("%1 more entries in these days are not shown.").arg(QLocale().toString(leftOut));
}

bool asksForAnswer(const CalendarMeetingItem& meeting, const std::optional<QString>& userId)
{
    if (meeting.peopleCount <= 1)
        return false;
    if (meeting.source == CalendarSource::device)
        return false;
    if (meeting.status == CalendarMeetingStatus::cancelled || meeting.status == CalendarMeetingStatus::completed)
        return false;
    if (meeting.source != CalendarSource::tolvik)
        return true;
    if (!userId)
        return false;
    return meeting.organizerId != userId;
}

int proposeDurationMinutes(const CalendarMeetingItem& meeting)
{
    const qint64 minutes = meeting.endAt.microsSince(meeting.startAt) / kScreenRulesMinuteMicros;
    return int(std::clamp<qint64>(minutes, 15, 1440));
}

QStringList proposePeople(const CalendarMeetingItem& meeting, const std::optional<QString>& userId)
{
    QStringList ids;
    if (meeting.source != CalendarSource::tolvik)
        return ids;
    for (const CalendarPerson& person : meeting.people) {
        if (person.userId && person.userId != userId && !ids.contains(*person.userId))
            ids.append(*person.userId);
    }
    return ids;
}

bool proposeOutside(const CalendarMeetingItem& meeting)
{
    return meeting.source != CalendarSource::tolvik;
}

QString proposeOrganizer(const CalendarMeetingItem& meeting)
{
    for (const CalendarPerson& person : meeting.people) {
        if (person.organizer)
            return person.name;
    }
    if (meeting.externalOrganizerEmail && !meeting.externalOrganizerEmail->isEmpty())
        return *meeting.externalOrganizerEmail;
    return QStringLiteral("the organiser");
}

std::optional<QString> proposeNote(const QString& typed)
{
    const QString note = typed.trimmed();
    if (note.isEmpty())
        return std::nullopt;
    return note;
}

QString calendarSlotLabel(Instant start)
{
    const int hour = toLocalDateTime(start).time().hour();
    return dayMonthLabel(start) + QStringLiteral(", ") + shortTime(start) +
           (hour >= 12 ? QStringLiteral(" PM") : QStringLiteral(" AM"));
}

QList<CalendarNeed> needsYou(const QList<CalendarItem>& items, const std::optional<QString>& userId, Instant now)
{
    QList<CalendarNeed> needs;
    for (const CalendarItem& item : items) {
        const auto* meeting = std::get_if<CalendarMeetingItem>(&item);
        if (!meeting)
            continue;
        const bool upcoming = now < meeting->startAt;
        if (upcoming && asksForAnswer(*meeting, userId) && !meeting->myResponse) {
            needs.append({*meeting, QStringLiteral("Answer this invite")});
        } else if (upcoming && userId && meeting->organizerId == userId && meeting->responseCounts.none > 0 &&
                   meeting->peopleCount > 1) {
            needs.append({*meeting, QString::number(meeting->responseCounts.none) + QStringLiteral(" haven't answered")});
        }
        if (meeting->held && meeting->held->notesReady && now >= meeting->endAt)
            needs.append({*meeting, QStringLiteral("Notes ready to check")});
        if (meeting->held && meeting->held->unnamedSpeakers > 0)
            needs.append({*meeting, QString::number(meeting->held->unnamedSpeakers) + QStringLiteral(" voices to name")});
        if (meeting->capture && !meeting->capture->recording)
            needs.append({*meeting, QStringLiteral("Recording held: which workspace?")});
    }
    return needs;
}

QList<CalendarDueItem> waitingDueItems(const QList<CalendarItem>& items)
{
    QSet<QString> booked;
    for (const CalendarItem& item : items) {
        if (const auto* meeting = std::get_if<CalendarMeetingItem>(&item); meeting && meeting->task)
            booked.insert(meeting->task->id);
    }
    QList<CalendarDueItem> waiting;
    for (const CalendarItem& item : items) {
        if (const auto* due = std::get_if<CalendarDueItem>(&item); due && !booked.contains(due->id))
            waiting.append(*due);
    }
    return waiting;
}

QString dueDetail(const QString& dueDate)
{
    const std::optional<Instant> day = screenRulesDueDay(dueDate);
    if (!day)
        return QStringLiteral("Due");
    return QStringLiteral("Due ") + dayMonthLabel(*day);
}

QString heldRecordingsText(int count)
{
    if (count == 1)
        return QStringLiteral("A recording is held on this device");
    return QString::number(count) + QStringLiteral(" recordings are held on this device");
}

CalendarRunningRow calendarRunningRow(const TimeEntry& entry, const std::optional<QString>& taskTitle,
                                      const QList<CalendarItem>& weekItems)
{
    CalendarRunningRow row;
    if (!entry.allocations.empty() && !entry.allocations.front().taskId.isEmpty())
        row.taskId = entry.allocations.front().taskId;
    if (taskTitle && !taskTitle->isEmpty()) {
        row.title = *taskTitle;
    } else {
        for (const CalendarItem& item : weekItems) {
            const auto* tracked = std::get_if<CalendarTrackedItem>(&item);
            if (tracked && tracked->id == entry.id && tracked->task && !tracked->task->title.isEmpty()) {
                row.title = tracked->task->title;
                break;
            }
        }
    }
    if (row.title.isEmpty() && entry.note && !entry.note->isEmpty())
        row.title = *entry.note;
    if (row.title.isEmpty())
        row.title = QStringLiteral("Clock running");
    row.canStop = row.taskId.has_value() && entry.source != QStringLiteral("session");
    return row;
}

QString weekdayShortName(int day)
{
    static const char* const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    if (day < 1 || day > 7)
        return QString();
    return QString::fromLatin1(names[day - 1]);
}

QString minutesClockLabel(int minutes)
{
    const QDateTime local(QDate(2000, 1, 1), QTime(minutes / 60, minutes % 60), localTimeZone());
    return clockLabel(instantFromDateTime(local).value_or(Instant()));
}

QString workingHoursSummary(const WorkingHours& hours)
{
    QString days;
    const QList<int>& list = hours.days;
    if (list.size() >= 3 && list.last() - list.first() == list.size() - 1) {
        days = weekdayShortName(list.first()) + QChar(0x2013) + weekdayShortName(list.last());
    } else {
        QStringList names;
        for (int day : list)
            names.append(weekdayShortName(day));
        days = names.join(QStringLiteral(", "));
    }
    const int start = WorkingHours::minutesOf(hours.start).value_or(0);
    const int end = WorkingHours::minutesOf(hours.end).value_or(0);
    return days + QStringLiteral(", ") + minutesClockLabel(start) + QStringLiteral(" – ") + minutesClockLabel(end);
}

std::optional<QList<int>> toggledWorkingDays(const QList<int>& days, int day)
{
    QList<int> next = days;
    if (next.contains(day))
        next.removeAll(day);
    else
        next.append(day);
    if (next.isEmpty())
        return std::nullopt;
    std::sort(next.begin(), next.end());
    return next;
}

int workingStartMinutes(const WorkingHours& hours)
{
    return WorkingHours::minutesOf(hours.start).value_or(540);
}

int workingEndMinutes(const WorkingHours& hours)
{
    return WorkingHours::minutesOf(hours.end).value_or(1080);
}

QList<int> workingStartChoices(int endMinutes)
{
    QList<int> choices;
    for (int m = 0; m <= 1410; m += 30) {
        if (m < endMinutes)
            choices.append(m);
    }
    return choices;
}

QList<int> workingEndChoices(int startMinutes)
{
    QList<int> marks;
    for (int m = 0; m <= 1410; m += 30)
        marks.append(m);
    marks.append(1439);
    QList<int> choices;
    for (int m : marks) {
        if (m > startMinutes)
            choices.append(m);
    }
    return choices;
}

QList<int> choicesWithCurrent(const QList<int>& choices, int current)
{
    if (choices.contains(current))
        return choices;
    QList<int> all{current};
    all.append(choices);
    return all;
}

std::optional<QList<int>> toggledBookingDurations(const QList<int>& durations, int minutes)
{
    QList<int> next = durations;
    if (next.contains(minutes))
        next.removeAll(minutes);
    else
        next.append(minutes);
    if (next.isEmpty() || next.size() > 4)
        return std::nullopt;
    std::sort(next.begin(), next.end());
    return next;
}

QString noticeLabel(int minutes)
{
    if (minutes == 0)
        return QStringLiteral("None");
    if (minutes % 1440 == 0) {
        const int days = minutes / 1440;
        return QString::number(days) + (days >= 2 ? QStringLiteral(" days") : QStringLiteral(" day"));
    }
    if (minutes % 60 == 0) {
        const int hours = minutes / 60;
        return QString::number(hours) + (hours >= 2 ? QStringLiteral(" hours") : QStringLiteral(" hour"));
    }
    return QString::number(minutes) + QStringLiteral(" min");
}

QString bufferLabel(int minutes)
{
    return minutes == 0 ? QStringLiteral("None") : QString::number(minutes) + QStringLiteral(" min");
}

QString horizonLabel(int days)
{
    return QString::number(days) + QStringLiteral(" days");
}

} // namespace tolvik
