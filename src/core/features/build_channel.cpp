#include "core/features/build_channel.h"
#include "core/features/workspace_module.h"

namespace tolvik {

QString buildChannelName(BuildChannel channel)
{
    switch (channel) {
    case BuildChannel::production:
        return QStringLiteral("production");
    case BuildChannel::beta:
        return QStringLiteral("beta");
    case BuildChannel::alpha:
        return QStringLiteral("alpha");
    }
    return QStringLiteral("production");
}

QString buildChannelDisplayName(BuildChannel channel)
{
    switch (channel) {
    case BuildChannel::production:
        return QStringLiteral("Stable");
    case BuildChannel::beta:
        return QStringLiteral("Beta");
    case BuildChannel::alpha:
        return QStringLiteral("Alpha");
    }
    return QStringLiteral("Stable");
}

std::optional<BuildChannel> tryParseBuildChannel(const QString& text)
{
    for (BuildChannel channel : kAllBuildChannels) {
        if (buildChannelName(channel) == text)
            return channel;
    }
    return std::nullopt;
}

QString workspaceModuleWire(WorkspaceModule module)
{
    switch (module) {
    case WorkspaceModule::gamification:
        return QStringLiteral("gamification");
    case WorkspaceModule::goals:
        return QStringLiteral("goals");
    case WorkspaceModule::dashboard:
        return QStringLiteral("dashboard");
    case WorkspaceModule::calendar:
        return QStringLiteral("calendar");
    }
    return {};
}

QString workspaceModuleLabel(WorkspaceModule module)
{
    switch (module) {
    case WorkspaceModule::gamification:
        return QStringLiteral("Rewards and time");
    case WorkspaceModule::goals:
        return QStringLiteral("Goals");
    case WorkspaceModule::dashboard:
        return QStringLiteral("Dashboard");
    case WorkspaceModule::calendar:
        return QStringLiteral("Calendar");
    }
    return {};
}

std::optional<WorkspaceModule> tryParseWorkspaceModule(const QString& wire)
{
    for (WorkspaceModule module : kAllWorkspaceModules) {
        if (workspaceModuleWire(module) == wire)
            return module;
    }
    return std::nullopt;
}

} // namespace tolvik
