#include "models/calendar/calendar_entry_rules.h"

#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

constexpr qint64 kEntryRulesHalfHourMicros = 30LL * 60 * 1'000'000;
constexpr qint64 kEntryRulesDayMicros = 86'400LL * 1'000'000;

bool entryRulesKnownApp(const std::optional<CalendarApp>& app)
{
    return app && *app != CalendarApp::inPerson && *app != CalendarApp::upload;
}

std::optional<CalendarSpan> entryRulesSpan(std::optional<Instant> start, std::optional<Instant> end, Instant now)
{
    if (!start)
        return std::nullopt;
    const Instant finish = std::max(end.value_or(now), *start);
    return CalendarSpan{*start, finish};
}

Instant entryRulesLater(Instant a, Instant b)
{
    return a > b ? a : b;
}

// From the start's UTC date, one UTC day at a time while before the end; the first always, at
// most 366.
QStringList entryRulesWholeDays(Instant start, Instant end)
{
    const QDateTime utc = toDateTime(start, QTimeZone::utc());
    Instant moment = instantFromDateTime(QDateTime(utc.date(), QTime(0, 0), QTimeZone::utc())).value_or(start);
    QStringList days;
    do {
        days.append(toDateTime(moment, QTimeZone::utc()).date().toString(QStringLiteral("yyyy-MM-dd")));
        moment = moment.plusMicros(kEntryRulesDayMicros);
    } while (moment < end && days.size() < 366);
    return days;
}

struct EntryRulesBand
{
    Instant start;
    Instant end;
    QList<int> entries;
    int depth = 0;
};

Instant entryRulesWorkingHour(Instant day, double hour)
{
    const double whole = std::floor(hour);
    // Wall-clock hours of the day's date, so a daylight-saving day keeps 9:00 at 9:00.
    const qint64 total = qint64(whole) * 60 + std::lround((hour - whole) * 60);
    const QDate date = toLocalDateTime(day).date().addDays(total / 1440);
    const QDateTime local(date, QTime(int(total % 1440) / 60, int(total % 60)), localTimeZone());
    return instantFromDateTime(local).value_or(day);
}

} // namespace

std::optional<CalendarSpan> entrySpan(const CalendarItem& item, Instant now)
{
    if (const auto* meeting = std::get_if<CalendarMeetingItem>(&item)) {
        if (meeting->allDay)
            return std::nullopt;
        return entryRulesSpan(meeting->startAt, meeting->endAt, now);
    }
    if (const auto* call = std::get_if<CalendarCallItem>(&item))
        return entryRulesSpan(call->startAt, call->endAt, now);
    if (const auto* due = std::get_if<CalendarDueItem>(&item))
        return entryRulesSpan(due->startAt, due->endAt ? due->endAt : due->startAt, now);
    const auto& tracked = std::get<CalendarTrackedItem>(item);
    return entryRulesSpan(tracked.startAt, tracked.endAt, now);
}

QStringList allDayKeys(const CalendarItem& item)
{
    if (const auto* due = std::get_if<CalendarDueItem>(&item)) {
        if (due->startAt)
            return {};
        return {due->dueDate.size() >= 10 ? due->dueDate.left(10) : due->dueDate};
    }
    if (const auto* meeting = std::get_if<CalendarMeetingItem>(&item)) {
        if (meeting->allDay)
            return entryRulesWholeDays(meeting->startAt, meeting->endAt);
    }
    return {};
}

bool isAllDay(const CalendarItem& item)
{
    return !allDayKeys(item).isEmpty();
}

CalendarLayer layerOf(const CalendarItem& item)
{
    if (std::holds_alternative<CalendarTrackedItem>(item))
        return CalendarLayer::tracked;
    if (std::holds_alternative<CalendarDueItem>(item))
        return CalendarLayer::due;
    if (std::holds_alternative<CalendarCallItem>(item))
        return CalendarLayer::calls;
    const auto& meeting = std::get<CalendarMeetingItem>(item);
    if (meeting.source == CalendarSource::device)
        return CalendarLayer::recordings;
    if (meeting.peopleCount <= 1)
        return CalendarLayer::justYou;
    if (meeting.source == CalendarSource::tolvik)
        return CalendarLayer::meetings;
    return CalendarLayer::sentToYou;
}

QString entryTitle(const CalendarItem& item)
{
    if (const auto* tracked = std::get_if<CalendarTrackedItem>(&item))
        return tracked->task ? tracked->task->title : QStringLiteral("Tracked time");
    if (const auto* due = std::get_if<CalendarDueItem>(&item))
        return due->title;
    if (const auto* meeting = std::get_if<CalendarMeetingItem>(&item))
        return meeting->title;
    const auto& call = std::get<CalendarCallItem>(item);
    if (!call.counterpart)
        return QStringLiteral("Call");
    const bool missed = call.status == CalendarCallStatus::missed || call.status == CalendarCallStatus::declined;
    return (missed ? QStringLiteral("Missed \u00b7 ") : QStringLiteral("Call \u00b7 ")) + call.counterpart->name;
}

EntryGlyph glyphOf(const CalendarItem& item)
{
    if (std::holds_alternative<CalendarTrackedItem>(item))
        return {std::nullopt, EntryGlyphKind::stopwatch};
    if (std::holds_alternative<CalendarDueItem>(item))
        return {std::nullopt, EntryGlyphKind::task};
    if (const auto* call = std::get_if<CalendarCallItem>(&item)) {
        if (call->status == CalendarCallStatus::missed || call->status == CalendarCallStatus::declined)
            return {std::nullopt, EntryGlyphKind::missed};
        if (entryRulesKnownApp(call->app))
            return {call->app, EntryGlyphKind::app};
        return {std::nullopt, EntryGlyphKind::phone};
    }
    const auto& meeting = std::get<CalendarMeetingItem>(item);
    if (meeting.app == CalendarApp::inPerson)
        return {std::nullopt, EntryGlyphKind::people};
    if (meeting.app == CalendarApp::upload)
        return {std::nullopt, EntryGlyphKind::upload};
    if (meeting.peopleCount > 1 || meeting.source == CalendarSource::device) {
        if (entryRulesKnownApp(meeting.app))
            return {meeting.app, EntryGlyphKind::app};
        if (meeting.source == CalendarSource::tolvik)
            return {CalendarApp::tolvik, EntryGlyphKind::app};
        return {std::nullopt, EntryGlyphKind::invite};
    }
    return {std::nullopt, meeting.task ? EntryGlyphKind::task : EntryGlyphKind::lock};
}

WeekTotals weekTotals(const QList<CalendarItem>& items, Instant now)
{
    WeekTotals totals;
    for (const CalendarItem& item : items) {
        if (const auto* meeting = std::get_if<CalendarMeetingItem>(&item)) {
            const std::optional<CalendarSpan> span = entrySpan(item, now);
            if (span && !meeting->declined) {
                const std::chrono::microseconds length(span->end.microsSince(span->start));
                if (meeting->peopleCount > 1) {
                    totals.meetingTime += length;
                    ++totals.meetingCount;
                } else if (meeting->task) {
                    totals.plannedTime += length;
                }
            }
            totals.trackedTime += std::chrono::seconds(meeting->trackedSeconds);
        } else if (const auto* call = std::get_if<CalendarCallItem>(&item)) {
            totals.trackedTime += std::chrono::seconds(call->trackedSeconds);
        } else if (std::holds_alternative<CalendarTrackedItem>(item)) {
            if (const std::optional<CalendarSpan> span = entrySpan(item, now))
                totals.trackedTime += std::chrono::microseconds(span->end.microsSince(span->start));
        }
    }
    return totals;
}

QList<PlacedEntry> layoutDay(const QList<CalendarItem>& items, Instant day, Instant now)
{
    const Instant dayEnd = addDays(day, 1);
    QList<PlacedEntry> placed;
    for (const CalendarItem& item : items) {
        const std::optional<CalendarSpan> span = entrySpan(item, now);
        if (!span || span->end <= day || span->start >= dayEnd)
            continue;
        placed.append({item, std::max(span->start, day), std::min(span->end, dayEnd), 0, 1});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const PlacedEntry& a, const PlacedEntry& b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.end > b.end;
    });
    QList<EntryRulesBand> bands;
    for (int i = 0; i < placed.size(); ++i) {
        const PlacedEntry& entry = placed[i];
        const Instant reach = entryRulesLater(entry.end, entry.start.plusMicros(kEntryRulesHalfHourMicros));
        if (bands.isEmpty() || entry.start.microsSince(bands.last().start) >= kEntryRulesHalfHourMicros
            || entry.start >= bands.last().end) {
            bands.append({entry.start, reach, {i}, 0});
        } else {
            EntryRulesBand& last = bands.last();
            last.end = entryRulesLater(last.end, reach);
            last.entries.append(i);
        }
    }
    for (int b = 0; b < bands.size(); ++b) {
        int depth = 0;
        for (int earlier = 0; earlier < b; ++earlier) {
            if (bands[earlier].start < bands[b].end && bands[b].start < bands[earlier].end)
                depth = std::max(depth, bands[earlier].depth + 1);
        }
        bands[b].depth = depth;
        const double indent = std::min(depth * 0.12, 0.5);
        const double width = (1 - indent) / double(bands[b].entries.size());
        for (int i = 0; i < bands[b].entries.size(); ++i) {
            PlacedEntry& entry = placed[bands[b].entries[i]];
            entry.width = width;
            entry.left = indent + i * width;
        }
    }
    return placed;
}

bool blocksTime(const CalendarItem& item)
{
    if (const auto* call = std::get_if<CalendarCallItem>(&item))
        return call->status != CalendarCallStatus::missed;
    if (const auto* meeting = std::get_if<CalendarMeetingItem>(&item))
        return meeting->busy && !meeting->declined && meeting->status != CalendarMeetingStatus::cancelled;
    return false;
}

QList<CalendarSpan> freeGaps(const QList<CalendarItem>& items, Instant day, Instant now, double startHour,
                             double endHour)
{
    QList<CalendarSpan> spans;
    for (const CalendarItem& item : items) {
        if (!blocksTime(item))
            continue;
        if (const std::optional<CalendarSpan> span = entrySpan(item, now))
            spans.append(*span);
    }
    return freeGapsAround(std::move(spans), day, now, startHour, endHour);
}

QList<CalendarSpan> freeGapsAround(QList<CalendarSpan> spans, Instant day, Instant now, double startHour, double endHour)
{
    const Instant from = entryRulesWorkingHour(day, startHour);
    const Instant until = entryRulesWorkingHour(day, endHour);
    Instant cursor = entryRulesLater(from, now);
    std::stable_sort(spans.begin(), spans.end(),
                     [](const CalendarSpan& a, const CalendarSpan& b) { return a.start < b.start; });
    QList<CalendarSpan> gaps;
    for (const CalendarSpan& span : spans) {
        if (span.end <= cursor)
            continue;
        if (span.start >= until)
            break;
        if (span.start.microsSince(cursor) >= kEntryRulesHalfHourMicros)
            gaps.append({cursor, span.start});
        cursor = entryRulesLater(cursor, span.end);
    }
    if (until.microsSince(cursor) >= kEntryRulesHalfHourMicros)
        gaps.append({cursor, until});
    return gaps;
}

} // namespace tolvik
