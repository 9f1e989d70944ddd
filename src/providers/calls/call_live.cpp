#include "providers/calls/call_live.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/window_owners.h"
#include "services/meetings/meeting_capture_api.h"
#include "services/session/account_session.h"

#include <exception>
#include <memory>
#include <utility>

namespace tolvik {

CallLiveNotifier::CallLiveNotifier(QString key, Clock& clock, Scheduler& scheduler, std::optional<QString> selfId,
                                   SendListening send)
    : StateNotifier<CallLiveState>(CallLiveState{})
    , _key(std::move(key))
    , _clock(clock)
    , _scheduler(scheduler)
    , _selfId(std::move(selfId))
    , _send(std::move(send))
{
}

CallLiveNotifier::~CallLiveNotifier()
{
    _failureTimer.cancel();
}

void CallLiveNotifier::applySnapshot(const Json& snapshot)
{
    LiveListeningState listening;
    const auto source = snapshot.is_object() ? snapshot.find("source") : snapshot.end();
    const bool live = snapshot.is_object() && source != snapshot.end() && source->is_string()
                      && source->get<std::string>() == "livekit";
    const auto entry = live ? snapshot.find("live") : snapshot.end();
    if (live && entry != snapshot.end() && entry->is_object())
        listening = LiveListeningState::fromJson(*entry);
    else
        listening.off = true;
    CallLiveState next = state();
    // A pause or resume in flight keeps the state it shows until its answer.
    if (!next.toggling)
        next.listening = listening;
    setState(std::move(next));
    evaluate();
}

void CallLiveNotifier::setPresence(bool present, bool visible)
{
    _present = present;
    _visible = visible;
    evaluate();
}

bool CallLiveNotifier::following() const
{
    return _present && _visible && state().listening.isListening();
}

void CallLiveNotifier::evaluate()
{
    // Not followed: the lines of an earlier follow go.
    if (!following() && !state().captions.isEmpty()) {
        CallLiveState next = state();
        next.captions.clear();
        setState(std::move(next));
    }
}

QCoro::Task<void> CallLiveNotifier::setListening(bool listening)
{
    const CallLiveState before = state();
    if (before.toggling || before.listening.off || before.listening.unavailable)
        co_return;
    if (listening == !before.listening.paused)
        co_return;
    const AliveGuard alive = _alive.guard();
    _failureTimer.cancel();
    CallLiveState shown = before;
    shown.toggling = true;
    shown.failure.reset();
    shown.listening.paused = !listening;
    shown.listening.pausedBy = listening ? std::nullopt : _selfId;
    shown.listening.since = listening ? std::nullopt : std::optional<Instant>(_clock.now());
    setState(shown);
    std::optional<LiveListeningState> answer;
    try {
        if (_send)
            answer = co_await _send(listening, _key);
    } catch (const std::exception&) {
        answer.reset();
    }
    if (!alive)
        co_return;
    CallLiveState next = state();
    next.toggling = false;
    if (answer) {
        next.listening = *answer;
    } else {
        next.listening = before.listening;
        next.failure = listening ? QStringLiteral("Couldn't resume") : QStringLiteral("Couldn't pause");
        _failureTimer = _scheduler.singleShot(kFailureMs, [this] {
            CallLiveState cleared = state();
            cleared.failure.reset();
            setState(std::move(cleared));
        });
    }
    setState(std::move(next));
    evaluate();
}

const FamilyProvider<CallLiveNotifier, QString> callLiveProvider{
    "callLiveProvider",
    [](StateContainer& container, const QString& key) {
        AccountSession* session = sessionOf(container);
        CallLiveNotifier::SendListening send;
        std::optional<QString> self;
        if (session) {
            self = session->userId();
            auto api = std::make_shared<const MeetingCaptureApi>(session->credentials().currentToken);
            send = [api](bool on, QString callId) { return api->setListening(on, std::move(callId)); };
        }
        return std::make_unique<CallLiveNotifier>(key, windowClock(container), windowScheduler(container), self,
                                                  std::move(send));
    },
    FamilyOptions{.autoDispose = true}};


} // namespace tolvik
