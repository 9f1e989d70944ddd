#pragma once

#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/media/screen_recording_service.h"
#include "utils/async/alive_token.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class Clock;
class StateContainer;

enum class ScreenRecordingPhase { idle, starting, recording, stopping };

// A finished recording not yet handed on.
struct StagedScreenRecording
{
    QString path;
    std::optional<QString> roomId;

    bool operator==(const StagedScreenRecording&) const = default;
};

struct ScreenRecordingState
{
    ScreenRecordingPhase phase = ScreenRecordingPhase::idle;
    std::optional<QString> roomId;
    bool micEnabled = true;
    bool micAvailable = true;
    std::optional<Instant> startedAt;
    std::optional<StagedScreenRecording> staged;
    std::optional<QString> error;

    bool operator==(const ScreenRecordingState&) const = default;
};

// The one screen recording the app can run at a time: the only way to start,
// stop or cancel it. It follows the recorder's events and parks a finished
// recording until it is taken.
class ScreenRecordingNotifier final : public StateNotifier<ScreenRecordingState>
{
public:
    ScreenRecordingNotifier(ScreenRecorder& recorder, Clock& clock);
    ~ScreenRecordingNotifier() override;

    // None when the request was accepted (or ignored: a recording is already
    // under way); the refusal otherwise.
    [[nodiscard]] QCoro::Task<std::optional<ScreenRecordingStartFailure>> start(QString roomId);
    [[nodiscard]] QCoro::Task<void> stop();
    [[nodiscard]] QCoro::Task<void> cancel();
    // Mutes or unmutes the microphone while recording; undone when the recorder refuses.
    [[nodiscard]] QCoro::Task<void> toggleMic();
    std::optional<StagedScreenRecording> takeStaged();
    void clearError();
    // The finished recordings the recorder kept for the app, in its order (not staged here).
    [[nodiscard]] QCoro::Task<QList<StagedScreenRecording>> recoverPending();

private:
    void onEvent(const ScreenRecorderEvent& event);
    void resetIfStillStarting();
    // The idle state with the given staged recording and error.
    void goIdle(std::optional<StagedScreenRecording> staged, std::optional<QString> error);

    QPointer<ScreenRecorder> _recorder;
    Clock& _clock;
    AliveToken _alive;
};

// The recorder in use: the app's own unless overridden.
using ScreenRecorderHolder = ValueNotifier<ScreenRecorder*>;
extern const Provider<ScreenRecorderHolder> screenRecorderProvider;
extern const Provider<ScreenRecordingNotifier> screenRecordingProvider;
// Offered while the feature policy allows screen recording, nothing is being
// recorded and this machine can record its screen.
extern const Computed<bool> screenRecordingOfferedProvider;

// The words of a refused start; none for a cancelled one.
std::optional<QString> screenRecordingRefusalText(ScreenRecordingStartFailure failure);
// Starts a recording for the room; the text to show when it was refused.
[[nodiscard]] QCoro::Task<std::optional<QString>> startScreenRecording(StateContainer& state, QString roomId);

} // namespace tolvik
