#pragma once

#include <QString>

#include <optional>

namespace tolvik {

class RouterView;
class StateContainer;

// The section a location belongs to, as the rail's rows, the settings row
// and the stored-section locations name it ("/tasks/t-1" is "tasks", "/team/people"
// is "community"); none for pages of no section ("/profile", "/auth").
std::optional<QString> navigationFeatureForLocation(const QString& location);

// Keeps the window's navigation state on the section of the page shown: on
// every location the router settles on (links, redirects, the start location,
// the rail) a change of section is made the way a rail tap makes it, so the
// rail's highlight, the secondary column and "active_feature" follow the page.
// The same section leaves the state alone, keeping its sub-section. Lives as
// long as `router`.
void followRouterLocation(RouterView& router, StateContainer& state);

} // namespace tolvik
