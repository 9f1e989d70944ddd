#include "models/time_tracking/time_run.h"

#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>

namespace tolvik {

namespace {

constexpr qint64 kRunMicrosPerSecond = 1'000'000;

QDate runLocalDate(Instant time)
{
    return toDateTime(time, localTimeZone()).date();
}

Instant runLocalMidnight(const QDate& date)
{
    return instantFromDateTime(QDateTime(date, QTime(0, 0), localTimeZone())).value_or(Instant());
}

bool runIsAgent(const TimeEntry& entry)
{
    return entry.source == QLatin1String("agent");
}

std::optional<QString> runActivityKey(const TimeEntry& entry)
{
    if (!entry.match || !entry.match->activity)
        return std::nullopt;
    return entry.userId + QStringLiteral("|activity:") + *entry.match->activity;
}

std::optional<QString> runFoldKey(const TimeEntry& entry)
{
    if (entry.allocations.empty())
        return runActivityKey(entry);
    QStringList ids = entry.taskIds();
    ids.removeDuplicates();
    std::sort(ids.begin(), ids.end());
    const QDate day = runLocalDate(entry.startedAt);
    return entry.userId + QStringLiteral("|task:") + ids.join(QLatin1Char(',')) + QLatin1Char('|')
           + QStringLiteral("%1-%2-%3").arg(day.year()).arg(day.month()).arg(day.day());
}

std::vector<TimeRun> foldRunAgents(std::vector<TimeRun> runs)
{
    QHash<QString, std::vector<size_t>> activityRunsByKey;
    std::vector<bool> isActivityRun(runs.size(), false);
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::vector<TimeEntry>& pieces = runs[i].entries();
        const bool tracked = std::all_of(pieces.begin(), pieces.end(), [](const TimeEntry& e) { return e.fromTracker(); });
        const bool allAgents = std::all_of(pieces.begin(), pieces.end(), runIsAgent);
        if (!tracked || allAgents)
            continue;
        isActivityRun[i] = true;
        const bool byTask = !pieces.front().allocations.empty();
        for (const TimeEntry& piece : pieces) {
            const std::optional<QString> key = byTask ? runFoldKey(piece) : runActivityKey(piece);
            if (!key)
                continue;
            std::vector<size_t>& recorded = activityRunsByKey[*key];
            if (std::find(recorded.begin(), recorded.end(), i) == recorded.end())
                recorded.push_back(i);
        }
    }
    if (activityRunsByKey.isEmpty())
        return runs;

    std::map<size_t, std::vector<TimeEntry>> received;
    std::map<size_t, std::vector<TimeEntry>> stayed;
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::vector<TimeEntry>& pieces = runs[i].entries();
        if (isActivityRun[i] || !std::all_of(pieces.begin(), pieces.end(), runIsAgent))
            continue;
        std::vector<TimeEntry>& kept = stayed[i];
        for (const TimeEntry& piece : pieces) {
            const std::optional<QString> key = runFoldKey(piece);
            const auto found = key ? activityRunsByKey.constFind(*key) : activityRunsByKey.constEnd();
            if (found == activityRunsByKey.constEnd()) {
                kept.push_back(piece);
                continue;
            }
            std::optional<size_t> target;
            for (size_t candidate : *found)
                if (runs[candidate].entries().front().startedAt <= piece.startedAt)
                    target = candidate;
            received[target.value_or(found->front())].push_back(piece);
        }
    }

    std::vector<TimeRun> folded;
    folded.reserve(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        if (const auto kept = stayed.find(i); kept != stayed.end()) {
            if (kept->second.size() == runs[i].entries().size())
                folded.push_back(runs[i]);
            else if (!kept->second.empty())
                folded.emplace_back(kept->second);
            continue;
        }
        if (const auto got = received.find(i); got != received.end()) {
            std::vector<TimeEntry> agents = got->second;
            std::stable_sort(agents.begin(), agents.end(),
                             [](const TimeEntry& a, const TimeEntry& b) { return a.startedAt < b.startedAt; });
            folded.emplace_back(runs[i].entries(), std::move(agents));
            continue;
        }
        folded.push_back(runs[i]);
    }
    return folded;
}

} // namespace

TimeRun::TimeRun(std::vector<TimeEntry> entries, std::vector<TimeEntry> agents)
    : _entries(std::move(entries)), _agents(std::move(agents))
{
    Q_ASSERT(!_entries.empty());
}

TimeEntry TimeRun::row() const
{
    const TimeEntry& first = _entries.front();
    const TimeEntry& last = _entries.back();
    if (_entries.size() == 1 && _agents.empty()) {
        QSet<QString> names;
        bool distinct = true;
        for (const TrackerApp& app : first.apps) {
            if (names.contains(app.name)) {
                distinct = false;
                break;
            }
            names.insert(app.name);
        }
        if (distinct)
            return first;
    }

    std::vector<const TimeEntry*> all;
    for (const TimeEntry& entry : _entries)
        all.push_back(&entry);
    for (const TimeEntry& entry : _agents)
        all.push_back(&entry);

    TimeEntry merged = last;
    merged.allocations.clear();
    merged.apps.clear();
    merged.minutes = 0;
    for (const TimeEntry* entry : all) {
        merged.minutes += entry->minutes;
        for (const TimeAllocation& allocation : entry->allocations) {
            auto same = std::find_if(merged.allocations.begin(), merged.allocations.end(),
                                     [&allocation](const TimeAllocation& a) { return a.taskId == allocation.taskId; });
            if (same == merged.allocations.end()) {
                merged.allocations.push_back(allocation);
                continue;
            }
            same->minutes += allocation.minutes;
            if (allocation.note)
                same->note = allocation.note;
            if (allocation.title)
                same->title = allocation.title;
        }
        for (const TrackerApp& app : entry->apps) {
            auto same = std::find_if(merged.apps.begin(), merged.apps.end(),
                                     [&app](const TrackerApp& a) { return a.name == app.name; });
            if (same == merged.apps.end())
                merged.apps.push_back(app);
            else
                *same = same->mergedWith(app);
        }
    }
    std::stable_sort(merged.apps.begin(), merged.apps.end(),
                     [](const TrackerApp& a, const TrackerApp& b) { return a.minutes > b.minutes; });
    merged.startedAt = first.startedAt;
    merged.resumedFromId = first.resumedFromId;
    merged.project = first.project ? first.project : last.project;
    const bool running = isRunning();
    merged.endedAt = running ? std::nullopt : last.endedAt;
    merged.running = last.running || std::any_of(_agents.begin(), _agents.end(), [](const TimeEntry& a) { return a.running; });
    merged.runWorkedSeconds.reset();
    return merged;
}

std::vector<TimeRunDay> TimeRun::byDay() const
{
    std::map<QDate, std::vector<TimeEntry>> pieces;
    std::map<QDate, std::vector<TimeEntry>> agents;
    for (const TimeEntry& entry : _entries)
        pieces[runLocalDate(entry.startedAt)].push_back(entry);
    for (const TimeEntry& entry : _agents)
        agents[runLocalDate(entry.startedAt)].push_back(entry);
    std::vector<QDate> days;
    for (const auto& [day, _] : pieces)
        days.push_back(day);
    for (const auto& [day, _] : agents)
        if (!pieces.count(day))
            days.push_back(day);
    std::sort(days.begin(), days.end());
    if (days.size() == 1)
        return {TimeRunDay{runLocalMidnight(days.front()), *this}};
    std::vector<TimeRunDay> split;
    for (const QDate& day : days) {
        const auto ownPieces = pieces.find(day);
        const auto ownAgents = agents.find(day);
        std::vector<TimeEntry> dayAgents = ownAgents != agents.end() ? ownAgents->second : std::vector<TimeEntry>{};
        if (ownPieces == pieces.end())
            split.push_back({runLocalMidnight(day), TimeRun(std::move(dayAgents))});
        else
            split.push_back({runLocalMidnight(day), TimeRun(ownPieces->second, std::move(dayAgents))});
    }
    return split;
}

std::vector<TimeRunPause> TimeRun::pauses() const
{
    std::vector<TimeRunPause> gaps;
    for (size_t i = 1; i < _entries.size(); ++i) {
        const TimeEntry& before = _entries[i - 1];
        const TimeEntry& after = _entries[i];
        if (!before.endedAt)
            continue;
        const qint64 gap = after.startedAt.microsSince(*before.endedAt);
        if (gap < 60 * kRunMicrosPerSecond)
            continue;
        const qint64 minutes = qint64(std::llround(double(gap / kRunMicrosPerSecond) / 60.0));
        gaps.push_back({*before.endedAt, after.startedAt, before.id, minutes});
    }
    return gaps;
}

qint64 TimeRun::pausedMinutes() const
{
    qint64 sum = 0;
    for (const TimeRunPause& pause : pauses())
        sum += pause.minutes;
    return sum;
}

bool TimeRun::holds(const TimeEntry& entry) const
{
    const auto same = [&entry](const TimeEntry& e) { return e.id == entry.id; };
    return std::any_of(_entries.begin(), _entries.end(), same) || std::any_of(_agents.begin(), _agents.end(), same);
}

bool TimeRun::isRunning() const
{
    return !_entries.back().endedAt
           || std::any_of(_agents.begin(), _agents.end(), [](const TimeEntry& a) { return !a.endedAt; });
}

bool TimeRun::isFinished(Instant now) const
{
    const TimeEntry& last = _entries.back();
    if (isRunning() || last.isLivePause(now))
        return false;
    const Instant dayAgo = now.plusMicros(-86400 * kRunMicrosPerSecond);
    return !(last.endReason == QLatin1String("pause") && *last.endedAt > dayAgo);
}

qint64 TimeRun::spanMinutes(Instant now) const
{
    qint64 sum = 0;
    for (const TimeEntry& entry : _entries)
        sum += entry.spanMinutes(now);
    return sum;
}

qint64 TimeRun::minutesFor(const QString& taskId) const
{
    qint64 sum = 0;
    const auto add = [&](const TimeEntry& entry) { sum += entry.covers(taskId) ? entry.minutesFor(taskId) : entry.minutes; };
    std::for_each(_entries.begin(), _entries.end(), add);
    std::for_each(_agents.begin(), _agents.end(), add);
    return sum;
}

qint64 TimeRun::shownMinutesFor(const QString& taskId, Instant now, const TimeEntry* live) const
{
    if (live && holds(*live))
        return live->clockMinutes(now);
    return minutesFor(taskId);
}

std::vector<TimeRun> groupTimeRuns(const std::vector<TimeEntry>& entries)
{
    QHash<QString, const TimeEntry*> byId;
    for (const TimeEntry& entry : entries)
        byId.insert(entry.id, &entry);
    std::vector<const TimeEntry*> sorted;
    sorted.reserve(byId.size());
    for (const TimeEntry& entry : entries)
        if (byId.value(entry.id) == &entry)
            sorted.push_back(&entry);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TimeEntry* a, const TimeEntry* b) { return a->startedAt < b->startedAt; });

    QHash<QString, QString> successor;
    QHash<QString, QString> predecessor;
    for (const TimeEntry* entry : sorted) {
        const std::optional<QString>& from = entry->resumedFromId;
        if (!from || *from == entry->id || !byId.contains(*from) || successor.contains(*from))
            continue;
        successor.insert(*from, entry->id);
        predecessor.insert(entry->id, *from);
    }

    std::vector<TimeRun> runs;
    QSet<QString> heads;
    QSet<QString> placed;
    for (const TimeEntry& entry : entries) {
        // Of a cycle of ids, the walk back from each member ends elsewhere: place each piece once.
        if (placed.contains(entry.id))
            continue;
        QString head = entry.id;
        QSet<QString> walked{head};
        for (auto back = predecessor.constFind(head); back != predecessor.constEnd() && !walked.contains(*back);
             back = predecessor.constFind(head)) {
            head = *back;
            walked.insert(head);
        }
        if (heads.contains(head))
            continue;
        heads.insert(head);
        std::vector<TimeEntry> pieces;
        QSet<QString> taken;
        for (QString id = head; !taken.contains(id); id = successor.value(id)) {
            taken.insert(id);
            placed.insert(id);
            pieces.push_back(*byId.value(id));
            if (!successor.contains(id))
                break;
        }
        runs.emplace_back(std::move(pieces));
    }
    return foldRunAgents(std::move(runs));
}

} // namespace tolvik
