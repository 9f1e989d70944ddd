#pragma once

#include "models/calls/message_sound_sink.h"
#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>

#include <functional>
#include <memory>

namespace tolvik {

// The call sounds of this device: the incoming ringtone and the outgoing
// ring-back tone (two long-lived looping players, each stopped by itself 48 s
// after it started), the message sound and the knock beep (throw-away
// players), all silent while a call is under way. Nothing plays until the
// start-up gives it a sink and a scheduler. No operation fails.
class CallAudioService
{
public:
    static constexpr const char* kRingtoneAsset = "call_ringtone.wav";
    static constexpr const char* kRingbackAsset = "call_ringback.wav";
    static constexpr const char* kMessageAsset = "message_notification.mp3";
    static constexpr qint64 kSafetyStopMs = 48'000;
    static constexpr qint64 kMessageReleaseMs = 2000;
    static constexpr qint64 kBeepReleaseMs = 500;

    static CallAudioService& instance();

    CallAudioService() = default;
    ~CallAudioService();
    CallAudioService(const CallAudioService&) = delete;
    CallAudioService& operator=(const CallAudioService&) = delete;

    // Where the safety stops' timers run (asked at each start, so a scheduler
    // swapped later is the one used) and the machine's silent-mode question
    // (true: silent; a failure counts as not silent).
    void configure(std::function<Scheduler&()> scheduler, std::function<QCoro::Task<bool>()> isSilent);
    // The sounds' sink; the two long-lived players are made from it.
    void setMessageSoundSink(MessageSoundSink* sink);
    MessageSoundSink* messageSoundSink() const { return _sink; }
    // The call surface tells whether a call is under way.
    void setCallActive(bool active) { _callActive = active; }
    bool callActive() const { return _callActive; }

    // Prepares the ringtone player and checks the assets; failures are dropped.
    [[nodiscard]] QCoro::Task<void> initialize();

    // Rings unless the machine is silent; a second start restarts the ring and its stop.
    [[nodiscard]] QCoro::Task<void> startRingtone();
    // Stops the ringtone, and a start still asking whether the machine is silent.
    [[nodiscard]] QCoro::Task<void> stopRingtone();
    [[nodiscard]] QCoro::Task<void> stopRingtoneOnCallAction() { return stopRingtone(); }
    bool ringtonePlaying() const { return _ringing; }

    // A second start while it plays changes nothing.
    [[nodiscard]] QCoro::Task<void> startRingbackTone();
    [[nodiscard]] QCoro::Task<void> stopRingbackTone();
    bool ringbackPlaying() const { return _ringback; }

    // The message sound, once at half volume, unless a call is under way.
    void playMessageNotification();
    // The knock beep; the ringtone file at 0.1 when the message sound will not load.
    void playNotificationBeep();

private:
    void armRingtoneStop();
    void ringFallback();
    void releaseLater(std::unique_ptr<SoundPlayer> player, qint64 afterMs);

    std::function<Scheduler&()> _scheduler;
    std::function<QCoro::Task<bool>()> _isSilent;
    MessageSoundSink* _sink = nullptr;
    std::unique_ptr<SoundPlayer> _ringtonePlayer;
    std::unique_ptr<SoundPlayer> _ringbackPlayer;
    bool _ringing = false;
    bool _ringback = false;
    bool _callActive = false;
    // Every start and stop of the ringtone moves it on, so a start that
    // resumes after a newer start or a stop gives up.
    quint64 _ringGeneration = 0;
    TimerHandle _ringtoneStop;
    TimerHandle _ringbackStop;
    AliveToken _alive;
};

// Desktop machines have no call audio route: it completes at once.
namespace CallAudioRoute {
[[nodiscard]] QCoro::Task<void> releaseCallRoute();
}

// The call shows video: a local camera or screen, or any remote one.
bool callHasLiveVideo(bool localCameraOn, bool localScreenShared, const QList<bool>& remoteVideoOn,
                      const QList<bool>& remoteScreenSharing);

} // namespace tolvik
