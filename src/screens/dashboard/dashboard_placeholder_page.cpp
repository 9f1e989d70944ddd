#include "screens/dashboard/dashboard_placeholder_page.h"

#include "core/routing/route_table.h"
#include "screens/dashboard/notification_tray_binding.h"
#include "widgets/notifications/notification_tray.h"
#include "widgets/routing/route_placeholder_page.h"
#include "widgets/routing/router_view.h"
#include "widgets/settings/settings_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

DashboardPlaceholderPage::DashboardPlaceholderPage(StateContainer& state, const RouteMatch& match, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dashboardPlaceholder"));
    const bool pulse = match.route && match.route->screen == QLatin1String("PulseScreen");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("dashboardHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 12, 24, 12);
    auto* title = new SettingsText(pulse ? QStringLiteral("Pulse") : QStringLiteral("Needs you"), SettingsText::Role::body,
                                   {}, header);
    title->setWeight(QFont::Bold);
    row->addWidget(title);
    row->addStretch(1);
    _tray = new NotificationTray(notificationTrayOptionsFor(state), header);
    row->addWidget(_tray);
    column->addWidget(header);
    column->addWidget(new RoutePlaceholderPage(match, this), 1);
}

void installDashboardPlaceholderPages(RouterView& router, StateContainer& state)
{
    for (const char* screen : {"NeedsYouScreen", "PulseScreen"}) {
        router.setPageBuilder(QString::fromLatin1(screen), [&state](const RouteMatch& match) -> QWidget* {
            return new DashboardPlaceholderPage(state, match);
        });
    }
}

} // namespace tolvik
