#include "widgets/panels/show_adaptive_panel.h"

namespace tolvik {

PanelRoute* openAdaptivePanel(QWidget* context, const PanelBuilder& builder, AdaptivePanelOptions options)
{
    PanelRouteOptions routeOptions;
    routeOptions.barrierDismissible = options.barrierDismissible;
    routeOptions.wideAlignment = options.wideAlignment;
    routeOptions.wideInsetPadding = options.wideInsetPadding;
    routeOptions.followContentSize = options.followContentSize;
    PanelRoute* route = PanelRoute::open(context, nullptr, routeOptions);
    if (!route->isFinished() && builder)
        route->setContent(builder(*route));
    return route;
}

} // namespace tolvik
