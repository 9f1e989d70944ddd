#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tolvik {

class StateContainer;
struct RouteMatch;

// The "/settings" routes' page: the settings screen on the window's state
// (navigation, synced preferences, feature gates, the active workspace).
// The route's detail names the section it opens; "/settings" opens the last one.
QWidget* buildSettingsPage(StateContainer& state, const RouteMatch& match, std::function<void(const QString&)> go,
                           std::function<QString()> currentLocation);

} // namespace tolvik
