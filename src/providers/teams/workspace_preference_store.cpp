#include "providers/teams/workspace_preference_store.h"

namespace tolvik {

void WorkspacePreferenceStore::setActiveWorkspace(const QString& mode)
{
    _editedHere = true;
    ++_writes;
    WorkspacePreferenceState next = state();
    next.hasActiveWorkspace = true;
    next.activeWorkspace = mode.isEmpty() ? std::nullopt : std::optional<QString>(mode);
    setState(std::move(next));
    if (_writeBack)
        _writeBack(mode);
}

std::optional<QString> WorkspacePreferenceStore::adoptActiveWorkspaceOnce()
{
    if (_adopted || _editedHere || !state().hasActiveWorkspace)
        return std::nullopt;
    _adopted = true;
    return state().activeWorkspace;
}

void WorkspacePreferenceStore::load(WorkspacePreferenceState loaded)
{
    if (loaded.userId != state().userId) {
        _adopted = false;
        _editedHere = false;
    }
    setState(std::move(loaded));
}

const Provider<WorkspacePreferenceStore> workspacePreferenceStoreProvider{
    "workspacePreferenceStoreProvider", [](StateContainer&) { return std::make_unique<WorkspacePreferenceStore>(); }};

} // namespace tolvik
