#pragma once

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

private:
    bool _ringing = false;
};

} // namespace tolvik
