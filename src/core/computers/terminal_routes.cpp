#include "core/computers/terminal_routes.h"

#include "core/links/uri_encoding.h"
#include "utils/paths/url_parts.h"

namespace tolvik {

QString runTerminalPath(const QString& runId)
{
    return QStringLiteral("/runs/") + encodeRouteId(runId) + QStringLiteral("/terminal");
}

QString taskTerminalPath(const QString& taskId, const QString& terminalId, const std::optional<QString>& splitId)
{
    QString path = QStringLiteral("/tasks/") + encodeRouteId(taskId) + QStringLiteral("?terminal=")
                   + encodeQueryComponent(terminalId);
    if (splitId && *splitId != terminalId)
        path += QStringLiteral("&split=") + encodeQueryComponent(*splitId);
    return path;
}

} // namespace tolvik
