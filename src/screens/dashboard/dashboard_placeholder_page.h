#pragma once

#include <QWidget>

namespace tolvik {

class NotificationTray;
class RouterView;
class StateContainer;
struct RouteMatch;

// The "Needs you" and "Pulse" pages until the dashboard is built: a header
// with the page's title and the notification tray over the route's placeholder.
class DashboardPlaceholderPage : public QWidget
{
public:
    DashboardPlaceholderPage(StateContainer& state, const RouteMatch& match, QWidget* parent = nullptr);
    NotificationTray* tray() const { return _tray; }

private:
    NotificationTray* _tray;
};

// Puts the page behind "NeedsYouScreen" and "PulseScreen".
void installDashboardPlaceholderPages(RouterView& router, StateContainer& state);

} // namespace tolvik
