#include "core/goals/goal_route.h"

#include "core/links/internal_links.h"

namespace tolvik {

QString goalRoute(const QString& goalId)
{
    return codeRoute(QStringLiteral("/goals"), goalId);
}

} // namespace tolvik
