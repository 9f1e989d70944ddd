#include "providers/features/workspace_source.h"

namespace tolvik {

namespace {

WorkspaceSourceFactory& installedWorkspaceSourceFactory()
{
    static WorkspaceSourceFactory factory;
    return factory;
}

} // namespace

void installWorkspaceSourceFactory(WorkspaceSourceFactory factory)
{
    installedWorkspaceSourceFactory() = std::move(factory);
}

std::unique_ptr<WorkspaceSource> makeWorkspaceSource(StateContainer& container)
{
    if (const WorkspaceSourceFactory& factory = installedWorkspaceSourceFactory())
        return factory(container);
    return std::make_unique<WorkspaceSource>();
}

const Provider<WorkspaceSource> workspaceSourceProvider{"workspaceSourceProvider", makeWorkspaceSource};

const Computed<std::optional<BuildChannel>> workspaceBuildChannelProvider{
    "workspaceBuildChannelProvider",
    [](Watch& w) { return workspaceBuildChannelOf(w.watch(workspaceSourceProvider)); }};

const Computed<std::optional<QString>> signedInUserIdProvider{
    "signedInUserIdProvider", [](Watch& w) { return w.watch(workspaceSourceProvider).userId; }};

} // namespace tolvik
