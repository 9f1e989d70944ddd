#include "providers/time_tracking/tracker_view_builder.h"

#include "core/theme/apple_typography.h"
#include "models/time_tracking/tracked_time_text.h"
#include "providers/state/state_container.h"
#include "providers/time_tracking/tracker_task_hooks.h"
#include "providers/theme/theme_notifier.h"
#include "providers/time_tracking/cached_week_reads.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "providers/time_tracking/tracker_block_operations.h"
#include "providers/time_tracking/tracker_wendo.h"
#include "providers/time_tracking/tracker_where_rows.h"
#include "services/desktop_tracker/tracker_upload.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

const QString kTrackerViewDot = QStringLiteral(" \u00b7 ");

// The local calendar day of a moment as a span of instants, so testing thousands of entries
// against it converts no time zones.
struct TrackerLocalDay
{
    Instant start;
    Instant end;

    explicit TrackerLocalDay(Instant at)
    {
        const QTimeZone zone = localTimeZone();
        const QDate date = toDateTime(at, zone).date();
        start = instantFromDateTime(QDateTime(date, QTime(0, 0), zone)).value_or(at);
        end = instantFromDateTime(QDateTime(date.addDays(1), QTime(0, 0), zone)).value_or(at);
    }
    bool holds(Instant at) const { return !(at < start) && at < end; }
};

// Whole seconds over 60, halves away from zero.
qint64 trackerRoundedMinutes(qint64 seconds)
{
    return static_cast<qint64>(std::llround(static_cast<double>(seconds) / 60.0));
}

qint64 trackerWholeSeconds(Instant from, Instant to)
{
    return to.microsSince(from) / 1000000;
}

bool trackerRunHasClient(const TimeRun& run, const QString& clientId)
{
    return std::any_of(run.entries().begin(), run.entries().end(),
                       [&clientId](const TimeEntry& entry) { return entry.clientId == clientId; });
}

// What a run had worked before `block` began, its agent entries included.
qint64 trackerRunBefore(const TimeRun& run, const TrackerBlock& block)
{
    std::vector<TimeSpan> spans;
    auto add = [&](const TimeEntry& entry) {
        if (entry.clientId == block.clientId || !(entry.startedAt < block.startedAt))
            return;
        const Instant stop = entry.endedAt ? *entry.endedAt : entry.lastActiveAt.value_or(block.startedAt);
        const Instant end = std::min(block.startedAt, stop);
        if (entry.startedAt < end)
            spans.push_back({entry.startedAt, end});
    };
    for (const TimeEntry& entry : run.entries())
        add(entry);
    for (const TimeEntry& entry : run.agents())
        add(entry);
    return trackerSpanSeconds(trackerMergedSpans(std::move(spans)));
}

Instant trackerRunLatest(const TimeRun& run, Instant now)
{
    if (run.isRunning())
        return now;
    const TimeEntry& last = run.entries().back();
    return last.endedAt.value_or(last.startedAt);
}

bool trackerDraftTask(const Task* task)
{
    if (!task)
        return false;
    const Json& metadata = task->metadataJson();
    return metadata.is_object() && metadata.contains("time_draft") && !metadata["time_draft"].is_null();
}

std::vector<std::pair<QString, QString>> trackerSortedPairs(const QHash<QString, QString>& map)
{
    std::vector<std::pair<QString, QString>> out(map.keyValueBegin(), map.keyValueEnd());
    std::sort(out.begin(), out.end());
    return out;
}

TrackerDayBlock trackerDayBlockOf(const TimeRun& run, const TrackerViewSources& sources, const TrackerTaskTitles& titles)
{
    TrackerDayBlock block;
    block.entry = run.row();
    const QStringList taskIds = block.entry.taskIds();
    const Task* drafted = taskIds.isEmpty() ? nullptr : titles.taskOf(taskIds.first());
    const bool draft = trackerDraftTask(drafted);
    block.title = trackedBlockTitle(block.entry, [&titles](const QString& taskId) -> std::optional<QString> {
        if (const Task* task = titles.taskOf(taskId))
            return (*task)->title;
        return std::nullopt;
    });
    block.tag = draft ? std::optional<QString>(QStringLiteral("Draft")) : block.entry.trackerTag();
    if (draft)
        block.draftTaskId = (*drafted)->id;
    if (sources.tracker) {
        const TrackerRowDetails details = sources.tracker->rowDetails(run.entries());
        block.localTitles = details.titles;
        block.localDomains = details.domains;
        block.localApps = trackerSortedPairs(details.apps);
        block.windows = sources.tracker->windowsOf(run.entries());
        const QHash<QString, TrackerRole> roles = sources.tracker->rolesOf(run.entries(), block.windows);
        for (const TrackerWindow& window : block.windows)
            if (const auto role = roles.constFind(window.key); role != roles.constEnd())
                block.roles.emplace_back(window.key, *role);
    }
    if (run.entries().size() >= 2)
        block.run = run.entries();
    block.agents = run.agents();
    if (const auto& ask = sources.state.now.agentAsk) {
        auto asked = [&ask](const TimeEntry& entry) { return entry.clientId == ask->clientId; };
        block.asksStillRunning = std::any_of(run.entries().begin(), run.entries().end(), asked) ||
                                 std::any_of(run.agents().begin(), run.agents().end(), asked);
    }
    if (sources.tracker) {
        const std::vector<TimeEntry>& agentEntries = block.entry.source == u"agent" ? run.entries() : run.agents();
        for (const TimeEntry& entry : agentEntries) {
            if (!entry.clientId)
                continue;
            if (const std::optional<QString> title = sources.tracker->localTitle(*entry.clientId))
                block.agentTitles.emplace_back(*entry.clientId, *title);
        }
    }
    return block;
}

} // namespace

TrackerTaskTitles::TrackerTaskTitles(const QList<Task>& tasks, QHash<QString, QString> allocationTitles)
    : _tasks(tasks), _titles(std::move(allocationTitles))
{
    _index.reserve(tasks.size());
    for (int i = 0; i < tasks.size(); ++i)
        _index.insert(tasks[i]->id, i); // replaced below by the first of each id
    for (int i = tasks.size() - 1; i >= 0; --i)
        _index[tasks[i]->id] = i;
}

const Task* TrackerTaskTitles::taskOf(const QString& taskId) const
{
    const auto found = _index.constFind(taskId);
    return found == _index.constEnd() ? nullptr : &_tasks[*found];
}

QString TrackerTaskTitles::titleOf(const QString& taskId, const QString& fallback) const
{
    if (const Task* task = taskOf(taskId))
        return (*task)->title.isEmpty() ? QStringLiteral("Untitled task") : (*task)->title;
    if (const auto title = _titles.constFind(taskId); title != _titles.constEnd())
        return title->isEmpty() ? QStringLiteral("Untitled task") : *title;
    return fallback;
}

QHash<QString, QString> allocationTitles(const std::vector<TimeEntry>& entries)
{
    QHash<QString, QString> titles;
    for (const TimeEntry& entry : entries)
        for (const TimeAllocation& allocation : entry.allocations)
            if (allocation.title)
                titles.insert(allocation.taskId, *allocation.title);
    return titles;
}

std::optional<QString> trackerWhyNow(const std::optional<QString>& reason)
{
    if (!reason)
        return std::nullopt;
    if (*reason == u"link")
        return QStringLiteral("What you have open links to this task, so it beat your timers.");
    if (*reason == u"inside")
        return QStringLiteral("You are working in this task in Tolvik.");
    if (*reason == u"timer")
        return QStringLiteral("Your timer on this task is running.");
    if (*reason == u"chosen")
        return QStringLiteral("You chose this task.");
    if (*reason == u"jev")
        return QStringLiteral("Matched from the apps, titles and sites you are working in.");
    return std::nullopt;
}

std::optional<Instant> trackerManualSince(const TrackerNow& now, const std::vector<TimeEntry>& running)
{
    if (!now.manual || !now.block || !now.block->taskId)
        return std::nullopt;
    const QString& taskId = *now.block->taskId;
    for (const TimeEntry& timer : running) {
        if (timer.mode != QStringLiteral("held"))
            continue;
        const bool onTask = std::any_of(timer.allocations.begin(), timer.allocations.end(),
                                        [&taskId](const TimeAllocation& allocation) { return allocation.taskId == taskId; });
        if (onTask)
            return timer.startedAt.plusMicros(-timer.runWorkedSeconds.value_or(0) * 1000000);
    }
    return std::nullopt;
}

qint64 trackerRunWorkedBefore(const std::optional<TrackerBlock>& block, const std::vector<TimeEntry>& weekEntries,
                              const std::vector<TimeEntry>& tracking)
{
    if (!block)
        return 0;
    for (const TimeEntry& entry : tracking)
        if (entry.clientId == block->clientId && entry.runWorkedSeconds)
            return *entry.runWorkedSeconds;
    const std::vector<TimeRun> runs = groupTimeRuns(weekEntries);
    for (const TimeRun& run : runs)
        if (trackerRunHasClient(run, block->clientId))
            return trackerRunBefore(run, *block);
    if (!block->taskId || block->notWork) {
        if (block->resumedFromClientId)
            for (const TimeRun& run : runs)
                if (trackerRunHasClient(run, *block->resumedFromClientId))
                    return trackerRunBefore(run, *block);
        return 0;
    }
    const TrackerLocalDay day(block->startedAt);
    const TimeRun* best = nullptr;
    Instant bestEnd;
    for (const TimeRun& run : runs) {
        const TimeEntry& last = run.entries().back();
        if (!last.endedAt || last.source != u"activity" || *last.endedAt > block->startedAt)
            continue;
        const bool onTask = std::any_of(last.allocations.begin(), last.allocations.end(),
                                        [&block](const TimeAllocation& allocation) { return allocation.taskId == *block->taskId; });
        if (!onTask || !day.holds(last.startedAt))
            continue;
        if (!best || *last.endedAt > bestEnd) {
            best = &run;
            bestEnd = *last.endedAt;
        }
    }
    return best ? trackerRunBefore(*best, *block) : 0;
}

qint64 trackerTodayMinutes(const std::vector<TimeEntry>& entries, Instant day, const std::optional<TrackerBlock>& current,
                           Instant now)
{
    const TrackerLocalDay date(day);
    qint64 unsorted = 0;
    qint64 stored = 0;
    std::vector<const TimeEntry*> counted;
    for (const TimeEntry& entry : entries) {
        if (entry.isCandidate() || !date.holds(entry.startedAt))
            continue;
        if (entry.isUnsorted()) {
            unsorted += std::max<qint64>(0, trackerRoundedMinutes(trackerWholeSeconds(entry.startedAt, entry.endedAt.value_or(now))));
            continue;
        }
        if (entry.notWork)
            continue;
        counted.push_back(&entry);
        // Each entry counts within its span: an entry made here is not clamped as a read one is.
        const qint64 most = entry.endedAt ? std::max<qint64>(0, entry.spanMinutes(now)) : TimeEntry::kMaxRunningMinutes;
        stored += std::clamp<qint64>(entry.minutes, 0, most);
    }
    const bool currentCounts = current && current->taskId && !current->notWork &&
                               date.holds(current->startedAt) &&
                               std::none_of(counted.begin(), counted.end(),
                                            [&current](const TimeEntry* entry) { return entry->clientId == current->clientId; });
    const bool anyOpen = std::any_of(counted.begin(), counted.end(), [](const TimeEntry* entry) { return !entry->endedAt; });
    if (!currentCounts && !anyOpen)
        return stored + unsorted;
    std::vector<TimeSpan> spans;
    for (const TimeEntry* entry : counted) {
        const Instant end = entry->endedAt.value_or(now);
        if (entry->startedAt < end)
            spans.push_back({entry->startedAt, end});
    }
    if (currentCounts && current->startedAt < now)
        spans.push_back({current->startedAt, now});
    return trackerSpanSeconds(trackerMergedSpans(std::move(spans))) / 60 + unsorted;
}

std::vector<TimeRun> trackerTodayRuns(const std::vector<TimeEntry>& entries, Instant day, Instant now)
{
    std::vector<TimeEntry> kept;
    kept.reserve(entries.size());
    for (const TimeEntry& entry : entries)
        if (!entry.isCandidate())
            kept.push_back(entry);
    const TrackerLocalDay date(day);
    std::vector<std::pair<Instant, TimeRun>> today;
    for (TimeRun& run : groupTimeRuns(kept)) {
        const bool onDay = std::any_of(run.entries().begin(), run.entries().end(),
                                       [&date](const TimeEntry& entry) { return date.holds(entry.startedAt); });
        if (onDay) {
            const Instant latest = trackerRunLatest(run, now);
            today.emplace_back(latest, std::move(run));
        }
    }
    std::stable_sort(today.begin(), today.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<TimeRun> out;
    out.reserve(today.size());
    for (auto& [latest, run] : today)
        out.push_back(std::move(run));
    return out;
}

TrackerNowView trackerNowView(const TrackerNow& now, const TrackerTaskTitles& titles,
                              const std::function<QStringList(const QString& clientId)>& domainsOf,
                              const std::optional<Instant>& manualSince, qint64 workedBeforeSeconds)
{
    TrackerNowView card;
    card.phase = now.phase;
    const std::optional<TrackerBlock>& block = now.block;
    switch (now.phase) {
    case TrackerPhase::idle:
    case TrackerPhase::away:
        return card;
    case TrackerPhase::workingOut: {
        QStringList front;
        if (now.app)
            front.append(*now.app);
        if (now.domain)
            front.append(*now.domain);
        if (!front.isEmpty())
            card.front = front.join(kTrackerViewDot);
        if (block) {
            card.since = block->startedAt;
            card.taskId = block->taskId;
            card.suggestions = block->suggestions;
        }
        return card;
    }
    case TrackerPhase::supervising:
        if (const std::optional<TrackerBlock>& agent = now.agentBlock) {
            card.taskId = agent->taskId;
            card.title = agent->taskId ? titles.titleOf(*agent->taskId) : QStringLiteral("A coding agent");
            card.since = agent->startedAt;
        }
        return card;
    case TrackerPhase::tracking:
        break;
    }
    if (now.manual && manualSince && block && block->taskId) {
        card.title = titles.titleOf(*block->taskId);
        card.meta = QStringLiteral("Manual timer");
        card.since = manualSince;
        card.reason = QStringLiteral("Counts until you stop it, idle or not. The tracker leaves this task alone meanwhile.");
        card.taskId = block->taskId;
        card.clientId = block->clientId;
        card.manual = true;
        return card;
    }
    if (!block) {
        card.title = QStringLiteral("Tracking");
        return card;
    }
    if (block->notWork)
        card.title = QStringLiteral("Not work");
    else if (!block->taskId)
        card.title = QStringLiteral("Unsorted");
    else
        card.title = titles.titleOf(*block->taskId);
    QStringList meta;
    if (block->taskId)
        if (const Task* task = titles.taskOf(*block->taskId))
            meta.append(displayName((*task)->status));
    if (now.draftId)
        meta.append(QStringLiteral("Draft"));
    if (!meta.isEmpty())
        card.meta = meta.join(kTrackerViewDot);
    card.since = block->startedAt.plusMicros(-workedBeforeSeconds * 1000000);
    for (const TrackerAppSpans& app : block->apps)
        card.apps.push_back(TrackerNowApp{app.appId, trackerRoundedMinutes(app.seconds()), app.name});
    card.reason = trackerWhyNow(block->reason);
    card.taskId = block->taskId;
    card.notWork = block->notWork;
    card.suggestions = block->suggestions;
    card.clientId = block->clientId;
    if (domainsOf)
        card.domains = domainsOf(block->clientId);
    return card;
}

std::vector<TrackerWatch> trackerWatches(const TrackerNow& now, const TrackerTaskTitles& titles)
{
    std::vector<TrackerWatch> lines;
    lines.reserve(now.watches.size());
    for (const TrackerWatchItem& item : now.watches) {
        TrackerWatch line;
        line.kind = item.kind;
        line.label = item.label.isEmpty() ? QStringLiteral("Something new") : item.label;
        line.since = item.since;
        line.clientIds = item.clientIds;
        line.windowKey = item.windowKey;
        line.state = item.state;
        line.agent = item.agent;
        line.change = item.change;
        if (item.kind == TrackerWatchKind::returning) {
            if (item.notWork)
                line.taskTitle = QStringLiteral("Not work");
            else if (!item.taskId)
                line.taskTitle = QStringLiteral("Unsorted");
            else
                line.taskTitle = titles.titleOf(*item.taskId);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

TrackerTheme trackerThemeOf(const ThemeState& theme)
{
    TrackerTheme out;
    out.focusMode = QStringLiteral("me");
    if (!theme.isSystemBrightness)
        out.brightness = brightnessName(theme.brightness);
    out.packId = theme.themePackId;
    // The text size this process applies: the tracker window takes the same.
    out.textScale = userFontScale();
    return out;
}

TrackerView buildTrackerViewFrom(const TrackerViewSources& sources, const std::vector<TimeEntry>& weekEntries)
{
    const DesktopTrackerState& state = sources.state;
    const TrackerNow& now = state.now;
    const TrackerTaskTitles titles(sources.tasks, allocationTitles(weekEntries));
    TrackerView view;
    view.supported = state.supported;
    view.running = state.running;
    view.offline = state.offline;
    view.matchingLimited = state.matchingLimited;
    view.paused = state.paused && state.enabled;
    view.accessibilityMissing = state.needsAccessibility();
    TrackerBlockTracker* tracker = sources.tracker;
    const auto domainsOf = [tracker](const QString& clientId) { return tracker ? tracker->localDomains(clientId) : QStringList(); };
    view.now = trackerNowView(now, titles, domainsOf, trackerManualSince(now, sources.running),
                              trackerRunWorkedBefore(now.block, weekEntries, sources.tracking));
    for (const TimeEntry& timer : sources.running)
        for (const QString& taskId : timer.taskIds())
            view.timers.push_back(TrackerTimerView{taskId, titles.titleOf(taskId), timer.startedAt});
    if (sources.status) {
        view.drafts = sources.status->drafts;
        view.unsortedDays = static_cast<qint64>(sources.status->unsortedDays.size());
    }
    if (now.awayQuestion)
        view.away = TrackerAwayView{now.awayQuestion->minutes(), titles.titleOf(now.awayQuestion->taskId)};
    if (now.existingOffer)
        view.offerTitle = titles.titleOf(now.existingOffer->taskId);
    if (state.neverOffer)
        view.neverOfferName = state.neverOffer->appName;
    view.todayMinutes = trackerTodayMinutes(weekEntries, sources.now, now.block, sources.now);
    for (const TimeRun& run : trackerTodayRuns(weekEntries, sources.now, sources.now))
        view.today.push_back(trackerDayBlockOf(run, sources, titles));
    view.watching = trackerWatches(now, titles);
    if (now.agentAsk)
        view.agentAsk = TrackerAgentAskView{now.agentAsk->clientId, now.agentAsk->since};
    view.notTrackedSince = now.notTrackedSince;
    if (now.neverCause) {
        view.notTrackedLabel = now.neverCause->label;
        view.notTrackedJudged = now.neverCause->judged;
    }
    if (state.syncProblem)
        view.syncProblem = *state.syncProblem == TrackerSyncProblem::refused ? QStringLiteral("refused") : QStringLiteral("clockAhead");
    view.clockHeldAt = now.clockHeldAt ? now.clockHeldAt : now.notTrackedSince;
    view.theme = trackerThemeOf(sources.theme);
    if (sources.wendo) {
        view.wendo = sources.wendo->lines;
        view.wendoWorking = sources.wendo->working;
        view.wendoThreadId = sources.wendo->threadId;
        view.wendoReadAt = sources.wendo->readAt;
    }
    return view;
}

std::optional<TrackerView> buildTrackerView(StateContainer& container, const std::vector<TimeEntry>& weekEntries,
                                            const TrackerWendo* wendo, Instant now)
{
    DesktopTrackerNotifier* holder = container.read(desktopTrackerProvider).state();
    if (!holder)
        return std::nullopt;
    DesktopTrackerBlockTracker tracker(*holder);
    TrackerViewSources sources;
    sources.state = holder->state();
    sources.tracker = &tracker;
    sources.status = container.read(trackerStatusProvider).state().value;
    sources.tasks = trackerWindowTasks(container);
    const TimeTrackingState& time = container.read(timeTrackingProvider).state();
    sources.running = time.running;
    sources.tracking = time.tracking;
    sources.theme = container.read(themeProvider).state();
    if (wendo) {
        const QList<TrackerWendoLine> lines = wendo->lines();
        sources.wendo = TrackerViewWendo{std::vector<TrackerWendoLine>(lines.begin(), lines.end()), wendo->working(),
                                         wendo->threadId(), wendo->readAt()};
    }
    sources.now = now;
    return buildTrackerViewFrom(sources, weekEntries);
}

} // namespace tolvik
