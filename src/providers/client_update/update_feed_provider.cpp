#include "providers/client_update/update_feed_provider.h"

#include "services/client_update/appcast_service.h"

namespace tolvik {

const Provider<ValueNotifier<AppcastService*>> updateFeedProvider{"updateFeedProvider", [](StateContainer&) {
    return std::make_unique<ValueNotifier<AppcastService*>>(&AppcastService::instance());
}};

QCoro::Task<std::optional<AppcastVersionInfo>> latestVersionOrNone(AppcastService* appcast)
{
    std::optional<AppcastVersionInfo> info;
    try {
        info = co_await appcast->getLatestVersionInfo();
    } catch (const std::exception&) {
        info.reset();
    }
    co_return info;
}

} // namespace tolvik
