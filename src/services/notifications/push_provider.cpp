#include "services/notifications/push_provider.h"

#include "services/notifications/local_notification_service.h"

namespace tolvik {

std::optional<QString> RemoteMessage::text(const char* key) const
{
    if (!data.is_object())
        return std::nullopt;
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

PushProvider::~PushProvider() = default;

NullPushProvider& NullPushProvider::instance()
{
    static NullPushProvider* provider = new NullPushProvider();
    return *provider;
}

QCoro::Task<bool> NullPushProvider::requestPermission()
{
    co_return co_await LocalNotificationService::instance().requestPermissions();
}

QCoro::Task<std::optional<QString>> NullPushProvider::token()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> NullPushProvider::apnsToken()
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<RemoteMessage>> NullPushProvider::initialMessage()
{
    co_return std::nullopt;
}

} // namespace tolvik
