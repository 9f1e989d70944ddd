#pragma once

#include "models/chat/messages/chat_enums.h"
#include "utils/time/clock.h"
#include "utils/time/instant.h"

#include <functional>

namespace tolvik {

// Whether a pending own message shows its clock: only once it has been
// pending for 800 ms, so a send that completes sooner never flashes one.
// Time comes from Clock and Scheduler, so tests drive it.
class SendingClock
{
public:
    SendingClock() = default;
    ~SendingClock() { _timer.cancel(); }
    SendingClock(const SendingClock&) = delete;
    SendingClock& operator=(const SendingClock&) = delete;

    // Called when the clock turns on later (not from sync itself).
    void setOnShown(std::function<void()> onShown) { _onShown = std::move(onShown); }

    // Restarts the rule for the message's status and creation time.
    void sync(MessageStatus status, Instant createdAt);
    void cancel() { _timer.cancel(); }

    bool visible() const { return _visible; }
    bool timerActive() const { return _timer.isActive(); }

private:
    bool _visible = false;
    TimerHandle _timer;
    std::function<void()> _onShown;
};

} // namespace tolvik
