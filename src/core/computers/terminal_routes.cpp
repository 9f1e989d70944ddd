#include "core/computers/terminal_routes.h"

#include "core/links/uri_encoding.h"
#include "utils/paths/url_parts.h"

namespace tolvik {

QString runTerminalPath(const QString& runId)
{
    return QStringLiteral("/runs/") + encodeRouteId(runId) + QStringLiteral("/terminal");
}

QString taskTerminalPath(const QString& taskId, const QString& terminalId)
{
    return QStringLiteral("/tasks/") + encodeRouteId(taskId) + QStringLiteral("?terminal=")
           + encodeQueryComponent(terminalId);
}

} // namespace tolvik
