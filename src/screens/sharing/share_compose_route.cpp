#include "screens/sharing/share_compose_route.h"

#include "core/routing/route_table.h"
#include "models/sharing/shared_item.h"
#include "providers/sharing/share_compose_item.h"
#include "providers/state/state_container.h"
#include "screens/sharing/send_to_screen.h"
#include "widgets/routing/router_view.h"

#include <QUrlQuery>

namespace tolvik {

void openShareCompose(RouterView& router, StateContainer& state, Json item,
                      const std::optional<QString>& preselectedChatId)
{
    state.read(shareComposeItemProvider).setState(item.is_object() ? std::move(item) : emptySharedTextItem());
    QString location = QStringLiteral("/share-compose");
    if (preselectedChatId && !preselectedChatId->isEmpty()) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("preselectedChatId"), *preselectedChatId);
        location += QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
    }
    router.go(location);
}

QWidget* buildShareComposeRoute(StateContainer& state, RouterView* router, const RouteMatch& match)
{
    const std::optional<Json> held = state.read(shareComposeItemProvider).state();
    Json item = held && held->is_object() ? *held : emptySharedTextItem();
    std::optional<QString> preselected = match.queryValue(QStringLiteral("preselectedChatId"));
    if (preselected && preselected->isEmpty())
        preselected.reset();
    return new SendToScreen(state, std::move(item), std::move(preselected),
                            shareScreenNavigation(QPointer<RouterView>(router), state));
}

} // namespace tolvik
