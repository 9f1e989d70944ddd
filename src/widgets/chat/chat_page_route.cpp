#include "widgets/chat/chat_page_route.h"

#include "widgets/panels/panel_route.h"
#include "widgets/panels/responsive_sheet.h"
#include "widgets/routing/navigator.h"

#include <QWidget>

namespace tolvik {

namespace {

Navigator* chatPageNavigatorOf(const QWidget* widget)
{
    for (QWidget* at = widget ? widget->parentWidget() : nullptr; at; at = at->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(at))
            return navigator;
    }
    return nullptr;
}

} // namespace

void pushChatPage(QWidget* context, QWidget* page, const QString& title)
{
    if (Navigator* navigator = chatPageNavigatorOf(context)) {
        navigator->push(buildAdaptiveRoute(page), title);
        return;
    }
    ResponsiveSheetOptions options;
    options.closeButton = false;
    options.width = 420;
    openResponsiveSheet(context, [page](PanelRoute&) { return page; }, title, options);
}

void closeChatPage(QWidget* page)
{
    if (!page)
        return;
    if (PanelRoute* route = PanelRoute::of(page)) {
        route->dismiss();
        return;
    }
    if (Navigator* navigator = chatPageNavigatorOf(page)) {
        for (const NavigatorRoute& route : navigator->routes()) {
            if (route.widget == page) {
                navigator->remove(route.id);
                return;
            }
        }
    }
    page->close();
}

} // namespace tolvik
