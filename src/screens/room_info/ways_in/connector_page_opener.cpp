#include "screens/room_info/ways_in/connector_page_opener.h"

#include "core/connectors/connector_routes.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "widgets/routing/router_view.h"

#include <QPointer>

namespace tolvik {

std::function<void()> connectorPageOpener(StateContainer& state, QWidget* view, const QString& connectorId)
{
    return [state = &state, view = QPointer<QWidget>(view), connectorId] {
        state->read(navigationProvider)
            .setActiveFeature(QStringLiteral("settings"), QStringLiteral("connectors"));
        if (RouterView* router = routerViewAbove(view))
            router->go(connectorRoute(connectorId));
    };
}

} // namespace tolvik
