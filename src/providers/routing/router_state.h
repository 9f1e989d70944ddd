#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <memory>

namespace tolvik {

// What the window's router shows: the location and the screen of its route.
struct RouterState
{
    QString location;
    QString screen; // empty when no route matched
    QString error;  // why nothing matched

    bool operator==(const RouterState&) const = default;
};

// Published by the router view; screens and the chrome read it.
class RouterStateNotifier final : public StateNotifier<RouterState>
{
public:
    RouterStateNotifier() : StateNotifier(RouterState{}) {}
    void set(RouterState state) { setState(std::move(state)); }
};

inline const Provider<RouterStateNotifier> routerStateProvider{
    "routerStateProvider", [](StateContainer&) { return std::make_unique<RouterStateNotifier>(); }};

} // namespace tolvik
