#pragma once

#include <QString>

#include <map>

namespace tolvik {

// Unread messages of workspaces other than the active one, for their badges.
// "personal" names the user's personal space.
class WorkspaceUnreadCounts
{
public:
    static inline const QString kPersonal = QStringLiteral("personal");

    // Raises the workspace's count unless it is the active workspace. Returns
    // whether it counted.
    bool increment(const QString& workspace, const QString& activeWorkspace);
    int count(const QString& workspace) const;
    // The user opened the workspace.
    void clear(const QString& workspace) { _counts.erase(workspace); }
    void clearAll() { _counts.clear(); }

private:
    std::map<QString, int> _counts;
};

} // namespace tolvik
