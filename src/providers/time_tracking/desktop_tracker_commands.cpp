// What the tracker's surfaces ask of the holder and tell it: recorded windows, roles, the
// questions' answers and the corrections.
#include "providers/time_tracking/desktop_tracker_notifier.h"

#include "services/desktop_tracker/tracker_signals.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"

#include <QMap>

#include <utility>

namespace tolvik {

namespace {

using TrackerWindowList = std::vector<TrackerLocalDetails::Window>;

// Windows under key and app name, in order of first sight; a later one adds its spans state by state.
class TrackerWindowMerge
{
public:
    void add(const TrackerLocalDetails::Window& window)
    {
        const QString name = window.key + u'\n' + window.appName;
        const auto found = _at.constFind(name);
        if (found == _at.constEnd()) {
            _at.insert(name, _windows.size());
            _windows.push_back(window);
            return;
        }
        TrackerLocalDetails::Window& into = _windows[*found];
        for (const TrackerLocalDetails::State& state : window.states) {
            auto same = std::find_if(into.states.begin(), into.states.end(),
                                     [&](const TrackerLocalDetails::State& have) { return have.state == state.state; });
            if (same == into.states.end())
                into.states.push_back(state);
            else
                same->spans.insert(same->spans.end(), state.spans.begin(), state.spans.end());
        }
    }
    TrackerWindowList take() { return std::move(_windows); }

private:
    QHash<QString, qsizetype> _at;
    TrackerWindowList _windows;
};

QStringList clientIdsOf(const std::vector<TimeEntry>& entries)
{
    QStringList ids;
    for (const TimeEntry& entry : entries)
        if (entry.clientId)
            ids.push_back(*entry.clientId);
    return ids;
}

void addOnce(QStringList& list, const QString& text)
{
    if (!list.contains(text))
        list.push_back(text);
}

} // namespace

std::optional<TrackerTaughtTarget> trackerTaughtTarget(const std::vector<TrackerSpan>& spans,
                                                       const std::vector<TimeEntry>& entries)
{
    qint64 total = 0;
    for (const TrackerSpan& span : spans)
        total += span.second.microsSince(span.first) / 1000000;
    QStringList order;
    QHash<QString, qint64> sums;
    for (const TrackerSpan& span : spans)
        for (const TimeEntry& entry : entries) {
            if (!entry.endedAt)
                continue;
            const Instant end = std::min(*entry.endedAt, span.second);
            const Instant start = std::max(entry.startedAt, span.first);
            const qint64 overlap = end.microsSince(start) / 1000000;
            if (overlap <= 0)
                continue;
            const QStringList tasks = entry.taskIds();
            const QString target = entry.notWork ? QStringLiteral("!not_work") : (tasks.isEmpty() ? QString() : tasks.front());
            addOnce(order, target);
            sums[target] += overlap;
        }
    if (total <= 0)
        return std::nullopt;
    for (const QString& target : order) {
        // Whole seconds against nine tenths, in integers: 10 × sum ≥ 9 × total.
        if (target.isEmpty() || sums.value(target) * 10 < total * 9)
            continue;
        if (target == QLatin1String("!not_work"))
            return TrackerTaughtTarget{true, std::nullopt};
        return TrackerTaughtTarget{false, target};
    }
    return std::nullopt;
}

TrackerDecision trackerDecisionOf(const TimeEntry& entry)
{
    TrackerDecision decision;
    decision.notWork = entry.notWork;
    const QStringList tasks = entry.taskIds();
    if (!entry.notWork && !tasks.isEmpty())
        decision.taskId = tasks.front();
    decision.reason.reset();
    return decision;
}

bool DesktopTrackerNotifier::recordedHere(const TimeEntry& entry) const
{
    return _deviceId && entry.source == QLatin1String("activity") && entry.deviceId == _deviceId;
}

TrackerWindowList DesktopTrackerNotifier::windowsOf(const std::vector<TimeEntry>& entries)
{
    if (!_run)
        return {};
    const Instant now = clock().now();
    const Instant cut = Instant::fromSeconds(now.seconds() - ((now.seconds() % 60) + 60) % 60);
    TrackerEngine* engine = _run->engine();
    const std::optional<TrackerOpenSpan> open = engine ? engine->openSpan() : std::nullopt;
    TrackerWindowMerge merge;
    for (const TimeEntry& entry : entries) {
        if (!recordedHere(entry))
            continue;
        const bool isOpen = open && entry.clientId && open->clientId == *entry.clientId;
        const Instant end = entry.endedAt ? *entry.endedAt : (isOpen ? now : (entry.lastActiveAt ? *entry.lastActiveAt : now));
        for (const TrackerLocalDetails::Window& window : _run->details().windowsWithin(entry.startedAt, end))
            merge.add(window);
        if (isOpen && !entry.endedAt) {
            TrackerLocalDetails::Window front;
            front.appId = open->resource.appId;
            front.appName = open->resource.appName;
            front.key = open->resource.key();
            front.label = open->resource.label;
            front.states.push_back({open->resource.state(), {{open->from, std::max(open->from, cut)}}});
            merge.add(front);
        }
    }
    return merge.take();
}

TrackerWindowList DesktopTrackerNotifier::windowsBetween(std::optional<Instant> from, std::optional<Instant> to)
{
    return _run ? _run->details().windowsWithin(from, to) : TrackerWindowList{};
}

QHash<QString, TrackerRole> DesktopTrackerNotifier::rolesOf(const std::vector<TimeEntry>& entries,
                                                           const TrackerWindowList& windows) const
{
    QHash<QString, TrackerRole> roles;
    const TrackerEngine* engine = _run ? std::as_const(*_run).engine() : nullptr;
    if (!engine || entries.empty())
        return roles;
    const QStringList ids = clientIdsOf(entries);
    const TrackerDecision decision = trackerDecisionOf(entries.back());
    for (const TrackerLocalDetails::Window& window : windows) {
        const TrackerActivity* owner = engine->roleOwner(window.key, ids, decision);
        if (!owner)
            continue;
        for (const TrackerOwned& owned : owner->resources)
            if (owned.resource.key() == window.key) {
                roles.insert(window.key, owned.role);
                break;
            }
    }
    return roles;
}

TrackerRowDetails DesktopTrackerNotifier::rowDetails(const std::vector<TimeEntry>& entries)
{
    TrackerRowDetails row;
    if (!_run)
        return row;
    TrackerLocalDetails& details = _run->details();
    for (const TimeEntry& entry : entries) {
        if (!recordedHere(entry))
            continue;
        // A block with recorded windows names its titles through them.
        if (entry.clientId && details.hasWindows(*entry.clientId))
            continue;
        const std::optional<TrackerLocalDetails::Of> of = details.of(entry.clientId);
        if (!of)
            continue;
        for (const QString& title : of->titles)
            addOnce(row.titles, title);
        for (const QString& domain : of->domains)
            addOnce(row.domains, domain);
        for (auto it = of->apps.constBegin(); it != of->apps.constEnd(); ++it)
            row.apps.insert(it.key(), it.value());
    }
    for (const TrackerLocalDetails::Window& window : windowsOf(entries))
        if (window.key.startsWith(QLatin1String("site|")) && window.label)
            addOnce(row.domains, *window.label);
    return row;
}

std::optional<TrackerLocalDetails::Of> DesktopTrackerNotifier::localDetails(const QString& clientId) const
{
    return _run ? std::as_const(*_run).details().of(clientId) : std::nullopt;
}

void DesktopTrackerNotifier::setWindowRole(const std::vector<TimeEntry>& entries, const TrackerLocalDetails::Window& window,
                                           TrackerRole role)
{
    TrackerEngine* engine = _run ? _run->engine() : nullptr;
    if (!engine || entries.empty())
        return;
    QStringList states;
    for (const TrackerLocalDetails::State& state : window.states)
        states.push_back(state.state);
    engine->setWindowRole(TrackerResource::ofKey(window.key, window.appName, window.label), role, clock().now(),
                          clientIdsOf(entries), trackerDecisionOf(entries.back()), states);
    publish();
}

QCoro::Task<std::optional<Instant>> DesktopTrackerNotifier::cutOpenBlock(QString clientId)
{
    TrackerEngine* engine = _run ? _run->engine() : nullptr;
    if (!engine)
        co_return std::nullopt;
    const Instant now = clock().now();
    if (!engine->cutBlock(clientId, now))
        co_return std::nullopt;
    const AliveGuard alive = _alive.guard();
    _run->drain().drain();
    co_await _run->flush();
    if (!alive.isAlive())
        co_return now;
    publish();
    co_return now;
}

QCoro::Task<void> DesktopTrackerNotifier::endActivitiesOf(QStringList clientIds)
{
    TrackerEngine* engine = _run ? _run->engine() : nullptr;
    if (!engine || clientIds.isEmpty())
        co_return;
    if (!engine->activitiesDeleted(clientIds, clock().now()))
        co_return;
    const AliveGuard alive = _alive.guard();
    _run->drain().drain();
    co_await _run->flush();
    if (alive.isAlive())
        publish();
}

void DesktopTrackerNotifier::runMoved(const std::vector<TimeEntry>& entries, bool notWork, const std::optional<QString>& taskId)
{
    TrackerEngine* engine = _run ? _run->engine() : nullptr;
    if (!engine)
        return;
    engine->runReassigned(clientIdsOf(entries), notWork, taskId);
    publish();
}

void DesktopTrackerNotifier::windowMoved(const TrackerResource& resource, Instant at, bool notWork,
                                         const std::optional<QString>& taskId, const std::optional<QString>& state,
                                         const QStringList& seen)
{
    TrackerEngine* engine = _run ? _run->engine() : nullptr;
    if (!engine)
        return;
    engine->windowMoved(resource, at, notWork, state, taskId, seen);
    _run->drain().drain();
    publish();
}

void DesktopTrackerNotifier::teachFrom(const std::vector<TimeEntry>& entries)
{
    TrackerEngine* engine = _run ? _run->engine() : nullptr;
    if (!engine)
        return;
    std::vector<TimeEntry> kept;
    for (const TimeEntry& entry : entries) {
        if (entry.source != QLatin1String("activity") && entry.source != QLatin1String("agent"))
            continue;
        if (!entry.endedAt || !entry.match || entry.match->reason != QLatin1String("chosen"))
            continue;
        if (_deviceId && entry.deviceId && entry.deviceId != _deviceId)
            continue;
        kept.push_back(entry);
    }
    if (kept.empty())
        return;
    bool moved = false;
    const Instant now = clock().now();
    for (const TrackerLocalDetails::Window& window : _run->details().windowsWithin(std::nullopt, std::nullopt))
        for (const TrackerLocalDetails::State& state : window.states) {
            const std::optional<TrackerTaughtTarget> target = trackerTaughtTarget(state.spans, kept);
            if (!target)
                continue;
            const std::optional<TrackerDecision> owner = engine->ownerDecision(window.key, state.state);
            if (owner && ((target->notWork && owner->notWork) || (!target->notWork && !owner->notWork && owner->taskId == target->taskId)))
                continue;
            engine->windowMoved(TrackerResource::ofKey(window.key, window.appName, window.label), now, target->notWork,
                                state.state, target->taskId);
            moved = true;
        }
    if (!moved)
        return;
    _run->drain().drain();
    publish();
}

void DesktopTrackerNotifier::forgetTitles(const QStringList& clientIds, const QStringList& texts)
{
    if (_run) {
        TrackerLocalDetails& details = _run->details();
        for (const QString& clientId : clientIds)
            details.forgetTitles(clientId, texts);
        if (details.changed())
            spawn(_run->persist(true), "tracker files");
    }
    // Every surface rebuilds from a new state, equal or not.
    editState([](DesktopTrackerState&) { return true; });
}

void DesktopTrackerNotifier::chooseNow(bool notWork, const std::optional<QString>& taskId)
{
    TrackerEngine* engine = _run ? _run->engine() : nullptr;
    if (!engine)
        return;
    const Instant now = clock().now();
    if (notWork)
        if (const std::optional<TrackerBlock> block = engine->now(now).block)
            spawn(notedNotWork(*block), "tracker not-work mark");
    engine->choose(now, taskId, notWork);
    _run->drain().drain();
    publish();
}

void DesktopTrackerNotifier::answerAway(bool yes)
{
    TrackerEngine* engine = _run ? _run->engine() : nullptr;
    if (!engine)
        return;
    engine->answerAway(yes);
    publish();
    if (yes)
        spawn(_run->flush(), "tracker flush");
}

void DesktopTrackerNotifier::answerExisting(bool yes)
{
    TrackerEngine* engine = _run ? _run->engine() : nullptr;
    if (!engine)
        return;
    const Instant now = clock().now();
    const std::optional<TrackerExistingOffer> offer = engine->now(now).existingOffer;
    if (!offer)
        return;
    engine->dismissExistingOffer();
    if (yes) {
        engine->choose(now, offer->taskId);
        _run->drain().drain();
    }
    publish();
}

void DesktopTrackerNotifier::agentStillRunning(bool yes)
{
    TrackerEngine* engine = _run ? _run->engine() : nullptr;
    if (!engine)
        return;
    engine->agentStillRunning(clock().now(), yes);
    _run->drain().drain();
    publish();
}

void DesktopTrackerNotifier::draftRejected(const QString& taskId, const std::optional<QString>& moveTo)
{
    TrackerEngine* engine = _run ? _run->engine() : nullptr;
    if (!engine)
        return;
    engine->taskWithdrawn(taskId, clock().now(), moveTo, true);
    publish();
}

QCoro::Task<void> DesktopTrackerNotifier::grantAccessibility()
{
    if (!_native)
        co_return;
    const AliveGuard alive = _alive.guard();
    const bool granted = co_await _native->requestAccessibility();
    if (!alive.isAlive())
        co_return;
    DesktopTrackerState next = state();
    next.accessibilityMissing = !granted;
    setState(next);
}

} // namespace tolvik
