#pragma once

#include "models/calls/message_sound_sink.h"

#include <qcoro/qcorotask.h>

namespace tolvik {

// The call sounds of this device. Only the ringtone's stop is wired so far:
// sign-out and account deletion silence an incoming ring before they end.
class CallAudioService
{
public:
    static CallAudioService& instance();

    bool ringtonePlaying() const { return _ringing; }
    // Marks the ringtone as playing (the ring surface owns the player).
    void ringtoneStarted() { _ringing = true; }
    // Stops the ringtone when it plays; never throws.
    [[nodiscard]] QCoro::Task<void> stopRingtone();

    // The message sound, once at half volume, unless a call is under way;
    // without a sink (no audio here) nothing plays. Never fails.
    void playMessageNotification();
    void setMessageSoundSink(MessageSoundSink* sink) { _sink = sink; }
    MessageSoundSink* messageSoundSink() const { return _sink; }
    // The call surface tells whether a call is under way.
    void setCallActive(bool active) { _callActive = active; }

private:
    bool _ringing = false;
    bool _callActive = false;
    MessageSoundSink* _sink = nullptr;
};

} // namespace tolvik
