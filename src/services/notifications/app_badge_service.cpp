#include "services/notifications/app_badge_service.h"

#include "platform/icon_badge.h"
#include "platform/linux/launcher_entry_badge.h"
#include "utils/logging/logging.h"

namespace tolvik {

AppBadgeService::AppBadgeService(IconBadge* icon, QObject* parent) : QObject(parent), _icon(icon) {}

IconBadge& AppBadgeService::icon() const
{
    return _icon ? *_icon : LauncherEntryBadge::instance();
}

void AppBadgeService::setServerBadgeCount(qint64 count)
{
    if (_serverCount == count)
        return;
    _serverCount = count;
    Q_EMIT serverBadgeCountChanged();
}

void AppBadgeService::forgetServerBadgeCount()
{
    if (!_serverCount)
        return;
    _serverCount.reset();
    Q_EMIT serverBadgeCountChanged();
}

void AppBadgeService::updateBadgeCount(int count)
{
    const int shown = count < 1 ? 0 : count;
    try {
        icon().setCount(shown);
    } catch (...) {
        logCaughtFailure(logCategory("notifications.badge"), "setting the icon badge");
    }
    if (_shown != shown) {
        _shown = shown;
        Q_EMIT shownCountChanged(shown);
    }
}

void AppBadgeService::clearBadge()
{
    updateBadgeCount(0);
}

} // namespace tolvik
