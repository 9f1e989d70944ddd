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

} // namespace tolvik
