#include "providers/time_tracking/desktop_tracker_notifier.h"

#include "services/desktop_tracker/tracker_run_decision.h"

namespace tolvik {

DesktopTrackerNotifier::DesktopTrackerNotifier(MakeRun makeRun)
    : StateNotifier<DesktopTrackerState>(DesktopTrackerState{})
    , _makeRun(std::move(makeRun))
{
}

DesktopTrackerNotifier::~DesktopTrackerNotifier()
{
    *_alive = false;
}

QCoro::Task<void> DesktopTrackerNotifier::evaluate(Inputs inputs)
{
    _pending = std::move(inputs);
    if (_evaluating)
        co_return; // the running evaluation takes the newest inputs next
    _evaluating = true;
    const std::shared_ptr<bool> alive = _alive;
    while (_pending && !_quitting) {
        const Inputs in = std::move(*_pending);
        _pending.reset();
        _last = in;
        const TrackerRunDecision decision = trackerRunDecision(in.userId, in.featureAllowed, in.settings, state().paused);
        DesktopTrackerState next = state();
        next.supported = decision.supported;
        next.enabled = decision.enabled;
        next.reviewed = decision.reviewed;
        setState(next);
        if (_run && _userId != in.userId)
            co_await shutdownRun();
        if (!*alive)
            co_return;
        if (decision.shouldRun && !_run && in.userId) {
            _userId = in.userId;
            _run = _makeRun ? _makeRun(*in.userId, *this) : nullptr;
            if (_run) {
                co_await _run->start();
                if (!*alive)
                    co_return;
                DesktopTrackerState started = state();
                started.running = true;
                setState(started);
            }
        } else if (!decision.shouldRun && _run) {
            co_await shutdownRun();
            if (!*alive)
                co_return;
        }
    }
    _evaluating = false;
}

QCoro::Task<void> DesktopTrackerNotifier::shutdownRun()
{
    const std::shared_ptr<bool> alive = _alive;
    std::unique_ptr<DesktopTrackerRun> run = std::move(_run);
    _userId.reset();
    if (!run)
        co_return;
    co_await run->shutdown();
    if (!*alive)
        co_return;
    DesktopTrackerState stopped = state();
    stopped.running = false;
    setState(stopped);
}

QCoro::Task<void> DesktopTrackerNotifier::pause()
{
    DesktopTrackerState next = state();
    next.paused = true;
    setState(next);
    co_await evaluate(_last);
}

QCoro::Task<void> DesktopTrackerNotifier::resume()
{
    DesktopTrackerState next = state();
    next.paused = false;
    setState(next);
    co_await evaluate(_last);
}

QCoro::Task<bool> DesktopTrackerNotifier::stopForQuit()
{
    _quitting = true;
    if (!_run)
        co_return true;
    // The run stays owned here: its last upload may still answer while the process ends.
    co_return co_await _run->stopForQuit();
}

void DesktopTrackerNotifier::noteUploaded(const TrackerUploader::Outcome& outcome)
{
    DesktopTrackerState next = state();
    if (outcome.offline)
        next.offline = *outcome.offline;
    if (outcome.syncProblem)
        next.syncProblem = *outcome.syncProblem;
    setState(next);
}

void DesktopTrackerNotifier::noteMatchFlags(std::optional<bool> matchingLimited, std::optional<bool> offline)
{
    DesktopTrackerState next = state();
    if (matchingLimited)
        next.matchingLimited = *matchingLimited;
    if (offline)
        next.offline = *offline;
    setState(next);
}

} // namespace tolvik
