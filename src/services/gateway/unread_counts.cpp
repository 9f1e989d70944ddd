#include "services/gateway/unread_counts.h"

namespace tolvik {

bool WorkspaceUnreadCounts::increment(const QString& workspace, const QString& activeWorkspace)
{
    if (workspace == activeWorkspace)
        return false;
    ++_counts[workspace];
    return true;
}

int WorkspaceUnreadCounts::count(const QString& workspace) const
{
    const auto it = _counts.find(workspace);
    return it == _counts.end() ? 0 : it->second;
}

} // namespace tolvik
