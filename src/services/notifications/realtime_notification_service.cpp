#include "services/notifications/realtime_notification_service.h"

namespace tolvik {

RealtimeNotificationService& RealtimeNotificationService::instance()
{
    static RealtimeNotificationService service;
    return service;
}

QCoro::Task<void> RealtimeNotificationService::unsubscribeChannels()
{
    Cancel cancel = std::move(_cancel);
    _cancel = nullptr;
    if (cancel)
        co_await cancel();
}

} // namespace tolvik
