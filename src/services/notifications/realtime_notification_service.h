#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

namespace tolvik {

// Turns realtime chat messages into banners. The listener that feeds it is
// handed in by whoever subscribes; sign-out cancels it before the session ends.
class RealtimeNotificationService
{
public:
    using Cancel = std::function<QCoro::Task<void>()>;

    static RealtimeNotificationService& instance();

    // Replaces the current listener's cancellation.
    void setSubscription(Cancel cancel) { _cancel = std::move(cancel); }
    bool subscribed() const { return static_cast<bool>(_cancel); }
    // Stops the listener of inbox chat messages; completes once it is cancelled.
    [[nodiscard]] QCoro::Task<void> unsubscribeChannels();

private:
    Cancel _cancel;
};

} // namespace tolvik
