#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QList>
#include <QString>

#include <memory>

namespace tolvik {

// An agent set up for the user: their own (personal) or the workspace's.
enum class ConfiguredAgentKind { personal, workspace };

struct ConfiguredAgent
{
    QString actorId;
    ConfiguredAgentKind kind = ConfiguredAgentKind::workspace;

    bool operator==(const ConfiguredAgent&) const = default;
};

// The configured agents; empty until the agent settings fill it.
inline const Provider<ValueNotifier<QList<ConfiguredAgent>>> configuredAgentsProvider{
    "configuredAgentsProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<QList<ConfiguredAgent>>>(); }};

} // namespace tolvik
