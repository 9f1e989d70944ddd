#include "providers/calls/session_stops.h"

#include "providers/calls/account_calls.h"
#include "providers/state/state_container.h"
#include "services/calls/call_audio_service.h"
#include "services/calls/call_queue_service.h"
#include "services/notifications/realtime_notification_service.h"
#include "services/session/account_session.h"

#include <QPointer>

namespace tolvik {

namespace {

QCoro::Task<void> sessionStopsUnsubscribeBanners(QPointer<StateContainer> container)
{
    if (AccountSession* session = container ? container->session() : nullptr)
        co_await RealtimeNotificationService::of(*session).unsubscribeChannels();
}

} // namespace

SessionStops SessionStops::process()
{
    SessionStops stops;
    stops.stopRingtone = [] { return CallAudioService::instance().stopRingtone(); };
    return stops;
}

SessionStops SessionStops::forWindow(StateContainer& state)
{
    SessionStops stops = process();
    QPointer<StateContainer> container(&state);
    stops.clearCallQueue = [container] {
        if (CallQueueService* queue = container ? callQueueOf(*container) : nullptr)
            queue->clearQueue();
    };
    // The window's account stops hearing its banners' messages.
    stops.unsubscribeBanners = [container] { return sessionStopsUnsubscribeBanners(container); };
    return stops;
}

QCoro::Task<void> stopSessionServices(SessionStops stops)
{
    try {
        if (stops.clearCallQueue)
            stops.clearCallQueue();
    } catch (const std::exception&) {
        // Nothing the sign-out could do about it.
    }
    try {
        if (stops.stopRingtone)
            co_await stops.stopRingtone();
    } catch (const std::exception&) {
        // As above.
    }
    try {
        if (stops.unsubscribeBanners)
            co_await stops.unsubscribeBanners();
    } catch (const std::exception&) {
        // As above.
    }
}

} // namespace tolvik
