#include "providers/media/screen_recording_notifier.h"

#include "core/features/app_feature.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/time/clock.h"

namespace tolvik {

ScreenRecordingNotifier::ScreenRecordingNotifier(ScreenRecorder& recorder, Clock& clock)
    : StateNotifier(ScreenRecordingState{}), _recorder(&recorder), _clock(clock)
{
    connect(&recorder, &ScreenRecorder::recorderEvent, this, [this](const ScreenRecorderEvent& event) { onEvent(event); });
}

ScreenRecordingNotifier::~ScreenRecordingNotifier()
{
    _alive.invalidate();
}

void ScreenRecordingNotifier::goIdle(std::optional<StagedScreenRecording> staged, std::optional<QString> error)
{
    ScreenRecordingState next;
    next.staged = std::move(staged);
    next.error = std::move(error);
    setState(next);
}

QCoro::Task<std::optional<ScreenRecordingStartFailure>> ScreenRecordingNotifier::start(QString roomId)
{
    if (state().phase != ScreenRecordingPhase::idle || !_recorder)
        co_return std::nullopt;
    ScreenRecordingState next;
    next.phase = ScreenRecordingPhase::starting;
    next.roomId = roomId;
    next.staged = state().staged;
    setState(next);
    const AliveGuard alive = _alive.guard();
    QPointer<ScreenRecorder> recorder = _recorder;
    std::optional<ScreenRecordingStartFailure> failure;
    try {
        co_await recorder->start(true, roomId);
    } catch (const ScreenRecordingStartException& refused) {
        failure = refused.failure();
    } catch (const std::exception&) {
        failure = ScreenRecordingStartFailure::failed;
    }
    // The phase stays "starting" until the recorder reports the start.
    if (failure && alive)
        resetIfStillStarting();
    co_return failure;
}

void ScreenRecordingNotifier::resetIfStillStarting()
{
    if (state().phase == ScreenRecordingPhase::starting)
        goIdle(state().staged, std::nullopt);
}

QCoro::Task<void> ScreenRecordingNotifier::stop()
{
    switch (state().phase) {
    case ScreenRecordingPhase::starting:
        co_await cancel();
        co_return;
    case ScreenRecordingPhase::recording:
        break;
    case ScreenRecordingPhase::idle:
    case ScreenRecordingPhase::stopping:
        co_return;
    }
    ScreenRecordingState next = state();
    next.phase = ScreenRecordingPhase::stopping;
    setState(next);
    const AliveGuard alive = _alive.guard();
    QPointer<ScreenRecorder> recorder = _recorder;
    std::optional<QString> failure;
    try {
        if (recorder)
            co_await recorder->stop();
    } catch (const std::exception& error) {
        failure = QStringLiteral("Could not stop the recording: ") + QString::fromUtf8(error.what());
    }
    if (failure && alive)
        goIdle(state().staged, failure);
}

QCoro::Task<void> ScreenRecordingNotifier::cancel()
{
    if (state().phase == ScreenRecordingPhase::idle)
        co_return;
    goIdle(state().staged, std::nullopt);
    QPointer<ScreenRecorder> recorder = _recorder;
    try {
        if (recorder)
            co_await recorder->cancel();
    } catch (const std::exception&) {
        // A failing cancel changes nothing: the state is idle already.
    }
}

QCoro::Task<void> ScreenRecordingNotifier::toggleMic()
{
    if (state().phase != ScreenRecordingPhase::recording || !state().micAvailable || !_recorder)
        co_return;
    const bool enabled = !state().micEnabled;
    ScreenRecordingState next = state();
    next.micEnabled = enabled;
    setState(next);
    const AliveGuard alive = _alive.guard();
    QPointer<ScreenRecorder> recorder = _recorder;
    bool refused = false;
    try {
        co_await recorder->setMicEnabled(enabled);
    } catch (const std::exception&) {
        refused = true;
    }
    if (refused && alive && state().phase != ScreenRecordingPhase::idle) {
        ScreenRecordingState back = state();
        back.micEnabled = !enabled;
        setState(back);
    }
}

QCoro::Task<QList<StagedScreenRecording>> ScreenRecordingNotifier::recoverPending()
{
    QList<StagedScreenRecording> recovered;
    if (!_recorder)
        co_return recovered;
    const AliveGuard alive = _alive.guard();
    QPointer<ScreenRecorder> recorder = _recorder;
    QList<PendingScreenRecording> pending;
    try {
        pending = co_await recorder->takePendingRecordings();
    } catch (const std::exception&) {
        pending.clear();
    }
    if (pending.isEmpty())
        co_return recovered;
    // What the host handed over as pending is over.
    if (alive && state().phase != ScreenRecordingPhase::idle)
        goIdle(state().staged, std::nullopt);
    for (const PendingScreenRecording& item : pending)
        recovered.append(StagedScreenRecording{item.path, item.roomId});
    co_return recovered;
}

std::optional<StagedScreenRecording> ScreenRecordingNotifier::takeStaged()
{
    std::optional<StagedScreenRecording> staged = state().staged;
    if (staged) {
        ScreenRecordingState next = state();
        next.staged.reset();
        setState(next);
    }
    return staged;
}

void ScreenRecordingNotifier::clearError()
{
    if (!state().error)
        return;
    ScreenRecordingState next = state();
    next.error.reset();
    setState(next);
}

void ScreenRecordingNotifier::onEvent(const ScreenRecorderEvent& event)
{
    switch (event.kind) {
    case ScreenRecorderEvent::Kind::started: {
        if (state().phase != ScreenRecordingPhase::starting)
            return;
        ScreenRecordingState next = state();
        next.phase = ScreenRecordingPhase::recording;
        next.startedAt = _clock.now();
        next.micAvailable = event.mic;
        next.micEnabled = next.micEnabled && event.mic;
        setState(next);
        return;
    }
    case ScreenRecorderEvent::Kind::finished:
        if (event.path)
            goIdle(StagedScreenRecording{*event.path, event.roomId}, std::nullopt);
        else
            goIdle(state().staged, QStringLiteral("The recording was not saved."));
        return;
    case ScreenRecorderEvent::Kind::failed: {
        std::optional<StagedScreenRecording> staged = state().staged;
        if (event.path)
            staged = StagedScreenRecording{*event.path, event.roomId};
        goIdle(staged, event.message.isEmpty() ? QStringLiteral("Screen recording failed.") : event.message);
        return;
    }
    case ScreenRecorderEvent::Kind::cancelled:
        goIdle(state().staged, std::nullopt);
        return;
    }
}

const Provider<ScreenRecorderHolder> screenRecorderProvider{"screenRecorderProvider", [](StateContainer& c) {
    ScreenRecordingService* recorder = c.read(noAccountProvider).state()->process().screenRecorder;
    return std::make_unique<ScreenRecorderHolder>(recorder ? recorder : &ScreenRecordingService::unavailable());
}};

const Provider<ScreenRecordingNotifier> screenRecordingProvider{"screenRecordingProvider", [](StateContainer& c) {
    // The window's process clock, read without the account: the holder outlives sign-in and sign-out.
    return std::make_unique<ScreenRecordingNotifier>(*c.read(screenRecorderProvider).state(),
                                                     c.read(noAccountProvider).state()->process().clock);
}};

const Computed<bool> screenRecordingOfferedProvider{"screenRecordingOfferedProvider", [](Watch& w) {
    ScreenRecorder* recorder = w.watch(screenRecorderProvider);
    return recorder && recorder->canRecord()
           && w.watch(featurePolicyDecisionProvider(AppFeature::screenRecording)).available
           && w.watch(screenRecordingProvider).phase == ScreenRecordingPhase::idle;
}};

std::optional<QString> screenRecordingRefusalText(ScreenRecordingStartFailure failure)
{
    switch (failure) {
    case ScreenRecordingStartFailure::permissionDenied:
        return QStringLiteral("Screen recording needs permission. Allow it in Settings and try again.");
    case ScreenRecordingStartFailure::inCall:
        return QStringLiteral("Screen recording isn't available during a call.");
    case ScreenRecordingStartFailure::cancelled:
        return std::nullopt;
    case ScreenRecordingStartFailure::failed:
        return QStringLiteral("Couldn't start the screen recording.");
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> startScreenRecording(StateContainer& state, QString roomId)
{
    ScreenRecordingNotifier& notifier = state.read(screenRecordingProvider);
    const std::optional<ScreenRecordingStartFailure> failure = co_await notifier.start(std::move(roomId));
    if (!failure)
        co_return std::nullopt;
    co_return screenRecordingRefusalText(*failure);
}

} // namespace tolvik
