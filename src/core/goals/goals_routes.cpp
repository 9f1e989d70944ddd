#include "core/goals/goals_routes.h"

namespace tolvik {

std::optional<QString> legacyGoalsRedirect(const QString& path)
{
    if (path == u"/tasks/goals" || path == u"/tasks/goals/" || path == u"/goals/strategies")
        return QStringLiteral("/goals");
    static const QString under = QStringLiteral("/tasks/goals/");
    if (path.startsWith(under))
        return QStringLiteral("/goals/") + path.mid(under.size());
    return std::nullopt;
}

} // namespace tolvik
