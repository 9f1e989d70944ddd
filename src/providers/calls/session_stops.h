#pragma once

#include <qcoro/qcorotask.h>

#include <functional>

namespace tolvik {

class StateContainer;

// What signing out stops on this device before the session ends.
struct SessionStops
{
    std::function<void()> clearCallQueue;
    std::function<QCoro::Task<void>()> stopRingtone;
    std::function<QCoro::Task<void>()> unsubscribeBanners;

    // The process's call audio and banner feed; no account's call queue.
    static SessionStops process();
    // process(), and the window's account's call queue and banner stream (read when they run).
    static SessionStops forWindow(StateContainer& state);
};
// Runs the three stops in order; a failure of one is ignored. Never throws.
[[nodiscard]] QCoro::Task<void> stopSessionServices(SessionStops stops);

} // namespace tolvik
