#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tolvik {

class StateContainer;

// What a tool's page shows of the mail feature, which sits above the marketplace and installs it
// (installToolMailViews); none: the page leaves that part out.
struct ToolMailViews
{
    // The hosted mail tool's card for the user's installation (none: the team's).
    std::function<QWidget*(StateContainer& state, std::optional<QString> installationId)> hostedMailSection;
};

extern const Provider<ValueNotifier<std::shared_ptr<const ToolMailViews>>> toolMailViewsProvider;

// The hosted mail card from the installed views; nullptr when none are installed.
QWidget* toolHostedMailSection(StateContainer& state, std::optional<QString> installationId);

} // namespace tolvik
