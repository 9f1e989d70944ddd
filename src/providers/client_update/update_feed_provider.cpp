#include "providers/client_update/update_feed_provider.h"

#include "providers/state/state_container.h"
#include "services/client_update/appcast_service.h"

#include <QPointer>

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

LatestVersionSource windowLatestVersion(StateContainer& state)
{
    QPointer<StateContainer> guard(&state);
    return [guard]() -> QCoro::Task<std::optional<AppcastVersionInfo>> {
        if (!guard)
            co_return std::nullopt;
        co_return co_await latestVersionOrNone(guard->read(updateFeedProvider).state());
    };
}

LatestVersionSource latestVersionFrom(AppcastService& appcast)
{
    AppcastService* feed = &appcast;
    return [feed] { return latestVersionOrNone(feed); };
}

} // namespace tolvik
