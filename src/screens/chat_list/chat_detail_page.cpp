#include "screens/chat_list/chat_detail_page.h"

#include "utils/paths/url_parts.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"

namespace tolvik {
namespace {

QString chatDetailRouteName(const QString& roomId)
{
    return QStringLiteral("ChatDetailPage:") + roomId;
}

} // namespace

QString ChatDetailPage::location(const QString& roomId)
{
    return QStringLiteral("/chats/") + encodeRouteId(roomId);
}

void ChatDetailPage::open(RouterView& router, const QString& roomId)
{
    Navigator* navigator = router.rootNavigator();
    const QString name = chatDetailRouteName(roomId);
    if (navigator) {
        const QList<NavigatorRoute> routes = navigator->routes();
        if (!routes.isEmpty() && routes.last().name == name)
            return;
        for (const NavigatorRoute& route : routes) {
            if (route.name == name && route.id != routes.first().id)
                navigator->remove(route.id);
        }
    }
    router.push(location(roomId), name);
}

} // namespace tolvik
