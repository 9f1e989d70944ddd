#include "screens/shell/window_router.h"

#include "providers/routing/nested_popup_open_notifier.h"
#include "providers/routing/router_state.h"
#include "providers/routing/screen_view_tracking.h"
#include "providers/state/state_container.h"

#include <QPointer>

namespace tolvik {

RouterView* makeWindowRouter(RouterSources sources, StateContainer* state, QWidget* parent)
{
    if (!sources.trackScreen) {
        sources.trackScreen = [](const QString& name) { trackScreenView(name); };
    }
    auto* router = new RouterView(std::move(sources), parent);
    if (!state)
        return router;
    QPointer<StateContainer> window(state);
    QObject::connect(router, &RouterView::shown, router,
                     [window](const QString& location, const QString& screen, const QString& error) {
                         if (window)
                             window->read(routerStateProvider).set(RouterState{location, screen, error});
                     });
    QObject::connect(router, &RouterView::nestedPopupOpenChanged, router, [window](bool open) {
        if (window)
            window->read(nestedPopupOpenProvider).set(open);
    });
    return router;
}

} // namespace tolvik
