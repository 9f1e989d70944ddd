#include "models/chat/composer/sending_clock.h"

#include "models/chat/messages/message_row_rules.h"

#include <algorithm>

namespace tolvik {

void SendingClock::sync(MessageStatus status, Instant createdAt)
{
    _timer.cancel();
    _timer = TimerHandle();
    if (status != MessageStatus::pending) {
        _visible = false;
        return;
    }
    const Instant now = Clock::instance().now();
    if (shouldShowSendingClock(createdAt, now)) {
        _visible = true;
        return;
    }
    _visible = false;
    // Round up so the timer never fires a fraction of a millisecond early.
    const qint64 remainingMicros = kSendingClockDelayMs * 1000 - now.microsSince(createdAt);
    const qint64 delayMs = std::max<qint64>(0, (remainingMicros + 999) / 1000);
    _timer = Scheduler::instance().singleShot(delayMs, [this] {
        _timer = TimerHandle();
        _visible = true;
        if (_onShown)
            _onShown();
    });
}

} // namespace tolvik
