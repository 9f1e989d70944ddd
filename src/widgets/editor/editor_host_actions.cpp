#include "widgets/editor/editor_host_actions.h"

#include "core/links/internal_links.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"

#include <QWidget>

namespace tolvik {

void showEditorToast(QWidget* context, const QString& message, const QString& kind)
{
    SnackBarHost* host = SnackBarHost::forWidget(context);
    if (!host)
        return;
    SnackBarRequest request;
    request.text = message;
    request.tone = kind == QLatin1String("error") ? SnackBarTone::failure : SnackBarTone::plain;
    host->show(std::move(request));
}

void navigateFromEditor(QWidget* context, const QString& kind, const QString& id, const QString& rest)
{
    RouterView* router = routerViewAbove(context);
    // The editor may sit in a panel laid over the router rather than inside it.
    if (!router && context && context->window())
        router = context->window()->findChild<RouterView*>();
    if (!router)
        return;
    if (Navigator* navigator = router->rootNavigator()) {
        while (navigator->depth() > 1 && navigator->pop()) {
        }
    }
    router->go(kind == QLatin1String("task") ? taskRoute(id, rest) : documentRoute(id, rest));
}

} // namespace tolvik
