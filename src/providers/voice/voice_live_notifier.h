#pragma once

#include "models/voice/voice_live_state.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <QHash>

#include <memory>
#include <optional>

namespace tolvik {

class VoiceLiveClient;

// The turns as they were folded from the frames, unmasked.
class VoiceLiveController
{
public:
    const VoiceLiveState& state() const { return _state; }
    void setConnState(VoiceConnState state) { _state.connState = state; }
    // A transcript frame adds its turn; the other frames carry nothing the window shows.
    void apply(const VoiceControlFrame& frame);

private:
    VoiceLiveState _state;
};

// A live voice conversation with the assistant: the state, the elapsed time while listening or
// speaking, and the stop the workspace switch calls. Nothing here opens a conversation.
class VoiceLiveNotifier final : public StateNotifier<VoiceLiveState>
{
public:
    static constexpr qint64 kRevealIntervalMs = 24;

    VoiceLiveNotifier(Scheduler& scheduler, Clock& clock);
    ~VoiceLiveNotifier() override;

    void onClientState(VoiceClientState state);
    void onFrame(const VoiceControlFrame& frame);
    // Idle, no elapsed time, nothing spoken; the turns stay.
    void stop();

private:
    VoiceLiveClient& client();
    VoiceLiveState masked() const;
    void ensureElapsedTicker();
    void stopRevealIfDone();

    Scheduler* _scheduler;
    Clock* _clock;
    VoiceLiveController _controller;
    std::unique_ptr<VoiceLiveClient> _client;
    TimerHandle _elapsedTicker;
    std::optional<qint64> _elapsedStartMs;
    TimerHandle _revealTicker;
    QHash<QString, int> _revealed;
    AliveToken _alive;
};

extern const Provider<VoiceLiveNotifier> voiceLiveProvider;

} // namespace tolvik
