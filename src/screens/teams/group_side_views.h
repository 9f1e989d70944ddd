#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tolvik {

class StateContainer;

// What a group's page shows beside its people that the assistant (ranked above the teams)
// installs: installGroupWendoSlot. None installed: the page shows nothing there.
struct GroupSideViews
{
    // The group's assistant, or the offer to add one.
    std::function<QWidget*(StateContainer& state, QString workspaceId, QString groupId, QString groupName)> wendoSlot;
};

extern const Provider<ValueNotifier<std::shared_ptr<const GroupSideViews>>> groupSideViewsProvider;

} // namespace tolvik
