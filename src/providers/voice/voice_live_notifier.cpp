#include "providers/voice/voice_live_notifier.h"

#include "providers/state/window_owners.h"
#include "services/voice/voice_live_client.h"

#include <QPointer>

#include <algorithm>

namespace tolvik {

void VoiceLiveController::apply(const VoiceControlFrame& frame)
{
    if (frame.type == VoiceFrameType::transcript && !frame.text.isEmpty())
        _state.turns.append({frame.role, frame.text});
}

VoiceLiveNotifier::VoiceLiveNotifier(Scheduler& scheduler, Clock& clock)
    : StateNotifier(VoiceLiveState{}), _scheduler(&scheduler), _clock(&clock)
{
}

VoiceLiveNotifier::~VoiceLiveNotifier()
{
    _alive.invalidate();
    _elapsedTicker.cancel();
    _revealTicker.cancel();
}

VoiceLiveClient& VoiceLiveNotifier::client()
{
    if (!_client) {
        QPointer<VoiceLiveNotifier> self(this);
        _client = std::make_unique<VoiceLiveClient>([self](VoiceClientState state) {
            if (self)
                self->onClientState(state);
        });
    }
    return *_client;
}

VoiceLiveState VoiceLiveNotifier::masked() const
{
    // How assistant turns are revealed is not shown in this system: every turn passes as it is.
    return _controller.state();
}

void VoiceLiveNotifier::onClientState(VoiceClientState clientState)
{
    const VoiceConnState next = voiceConnStateFor(clientState);
    _controller.setConnState(next);
    setState(masked().copyWith({.userHasSpoken = state().userHasSpoken, .elapsedSec = state().elapsedSec}));
    if (next == VoiceConnState::listening || next == VoiceConnState::speaking)
        ensureElapsedTicker();
}

void VoiceLiveNotifier::ensureElapsedTicker()
{
    if (_elapsedTicker.isActive())
        return;
    _elapsedStartMs = _clock->now().millis();
    const AliveGuard alive = _alive.guard();
    _elapsedTicker = _scheduler->periodic(1000, [this, alive] {
        if (!alive || !_elapsedStartMs)
            return;
        const int seconds = int(std::max<qint64>(0, _clock->now().millis() - *_elapsedStartMs) / 1000);
        setState(state().copyWith({.elapsedSec = seconds}));
    });
}

void VoiceLiveNotifier::onFrame(const VoiceControlFrame& frame)
{
    _controller.apply(frame);
    setState(masked().copyWith({.userHasSpoken = state().userHasSpoken, .elapsedSec = state().elapsedSec}));
    if (frame.type == VoiceFrameType::transcript && frame.role == QLatin1String("assistant")
        && frame.source == QLatin1String("brain") && !_revealTicker.isActive()) {
        const AliveGuard alive = _alive.guard();
        _revealTicker = _scheduler->periodic(kRevealIntervalMs, [this, alive] {
            if (alive)
                stopRevealIfDone();
        });
    }
}

void VoiceLiveNotifier::stopRevealIfDone()
{
    const QList<VoiceTurn>& turns = _controller.state().turns;
    const bool assistantSpeaks = std::any_of(turns.cbegin(), turns.cend(), [](const VoiceTurn& turn) {
        return turn.role == QLatin1String("assistant");
    });
    if (!assistantSpeaks)
        _revealTicker.cancel();
}

void VoiceLiveNotifier::stop()
{
    _elapsedTicker.cancel();
    _elapsedStartMs.reset();
    _revealTicker.cancel();
    _revealed.clear();
    client().disconnect();
    setState(state().copyWith({.userHasSpoken = false, .elapsedSec = 0}));
}

const Provider<VoiceLiveNotifier> voiceLiveProvider{"voiceLiveProvider", [](StateContainer& container) {
    return std::make_unique<VoiceLiveNotifier>(windowScheduler(container), windowClock(container));
}};

} // namespace tolvik
