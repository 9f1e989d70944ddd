#include "services/desktop_tracker/tracker_drain.h"

#include "services/backend/backend_api_exception.h"
#include "services/desktop_tracker/tracker_engine.h"
#include "services/time_tracking/time_entries_service.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QDebug>

namespace tolvik {

namespace {

std::vector<Json> drainStepsOf(const std::vector<TrackerStep>& steps)
{
    std::vector<Json> wire;
    wire.reserve(steps.size());
    for (const TrackerStep& step : steps)
        wire.push_back(step.toJson());
    return wire;
}

// Counts a sender in flight for as long as it lives.
struct DrainInFlight
{
    explicit DrainInFlight(std::shared_ptr<int> count)
        : count(std::move(count))
    {
        ++*this->count;
    }
    ~DrainInFlight() { --*count; }
    std::shared_ptr<int> count;
};

} // namespace

TrackerDrain::Calls TrackerDrain::callsOf(const TimeEntriesService& service)
{
    Calls calls;
    calls.match = [&service](TrackerMatchQuery query) { return service.match(std::move(query)); };
    calls.draft = [&service](QStringList entryIds, std::vector<Json> recent) {
        return service.draft(std::move(entryIds), std::move(recent));
    };
    calls.reassign = [&service](QString entryId, std::optional<QString> taskId, bool notWork, bool wholeRun) -> QCoro::Task<void> {
        TimeEntryReassign change;
        change.entryIds = {entryId};
        change.taskId = std::move(taskId);
        change.notWork = notWork;
        change.wholeRun = wholeRun;
        (void)co_await service.reassign(std::move(change));
    };
    calls.judge = [&service](Json activity, Json resource) { return service.judgeChange(std::move(activity), std::move(resource)); };
    return calls;
}

TrackerDrain::TrackerDrain(Calls calls, Hooks hooks, const Clock& clock)
    : _calls(std::move(calls))
    , _hooks(std::move(hooks))
    , _clock(clock)
{
}

TrackerDrain::~TrackerDrain()
{
    _alive.invalidate();
}

void TrackerDrain::drain()
{
    TrackerEngine* engine = _hooks.engine ? _hooks.engine() : nullptr;
    if (!engine)
        return;
    for (TrackerRequest& request : engine->takeRequests()) {
        if (auto* one = std::get_if<TrackerMatchRequest>(&request))
            spawn(match(std::move(*one)), "tracker match");
        else if (auto* one = std::get_if<TrackerDraftRequest>(&request))
            spawn(draft(std::move(*one)), "tracker draft");
        else if (auto* one = std::get_if<TrackerReassignRequest>(&request))
            spawn(reassign(std::move(*one)), "tracker reassign");
        else if (auto* one = std::get_if<TrackerJudgeRequest>(&request))
            spawn(judge(std::move(*one)), "tracker judge");
    }
}

QCoro::Task<void> TrackerDrain::match(TrackerMatchRequest request)
{
    const AliveGuard alive = _alive.guard();
    const DrainInFlight counted(_inFlight);
    std::optional<TrackerMatchAnswer> answer;
    std::optional<bool> limited;
    std::optional<bool> offline;
    try {
        TrackerMatchAnswer got = co_await _calls.match(request.query());
        limited = got.reason == QLatin1String("unavailable");
        offline = false;
        if (!*limited)
            answer = std::move(got);
    } catch (const BackendApiException& error) {
        if (error.code() == QLatin1String(BackendApiException::kNetworkError))
            offline = true;
        else
            limited = true;
    } catch (const std::exception&) {
        limited = true; // the engine asks again when it sees fit; the flag says matching is limited
    }
    if (!alive)
        co_return;
    if (_hooks.matchFlags)
        _hooks.matchFlags(limited, offline);
    if (TrackerEngine* engine = _hooks.engine ? _hooks.engine() : nullptr) {
        const Instant now = _clock.now();
        engine->matched(request.id, answer, now);
        drain();
        if (_hooks.publish)
            _hooks.publish(now);
    }
}

QCoro::Task<void> TrackerDrain::draft(TrackerDraftRequest request)
{
    const AliveGuard alive = _alive.guard();
    const DrainInFlight counted(_inFlight);
    std::optional<TrackerDraftAnswer> answer;
    try {
        answer = co_await _calls.draft(request.entryIds, drainStepsOf(request.recent));
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("[Tracker] ") + QString::fromUtf8(error.what());
    }
    if (!alive)
        co_return;
    if (TrackerEngine* engine = _hooks.engine ? _hooks.engine() : nullptr)
        engine->drafted(request.id, answer);
    if (answer && answer->taskId && _hooks.draftedTask)
        _hooks.draftedTask();
    if (_hooks.publish)
        _hooks.publish(_clock.now());
}

QCoro::Task<void> TrackerDrain::reassign(TrackerReassignRequest request)
{
    const DrainInFlight counted(_inFlight);
    try {
        co_await _calls.reassign(request.entryId, request.taskId, request.notWork, request.wholeRun);
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("[Tracker] ") + QString::fromUtf8(error.what());
    }
}

QCoro::Task<void> TrackerDrain::judge(TrackerJudgeRequest request)
{
    const AliveGuard alive = _alive.guard();
    const DrainInFlight counted(_inFlight);
    std::optional<TrackerJudgeAnswer> answer;
    try {
        answer = co_await _calls.judge(request.activity, request.resource.toWire(QStringLiteral("primary")));
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("[Tracker] ") + QString::fromUtf8(error.what());
    }
    if (!alive)
        co_return;
    if (TrackerEngine* engine = _hooks.engine ? _hooks.engine() : nullptr) {
        const Instant now = _clock.now();
        engine->judged(request.id, answer, now);
        drain();
        if (_hooks.publish)
            _hooks.publish(now);
    }
}

} // namespace tolvik
