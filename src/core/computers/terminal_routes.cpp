#include "core/computers/terminal_routes.h"

#include "core/links/internal_links.h"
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
    if (splitId && !splitId->isEmpty() && *splitId != terminalId)
        path += QStringLiteral("&split=") + encodeQueryComponent(*splitId);
    return path;
}

std::optional<QString> taskTerminalSplit(const std::optional<QString>& terminal, const std::optional<QString>& split)
{
    if (!terminal || terminal->isEmpty() || !split || split->isEmpty() || *split == *terminal)
        return std::nullopt;
    return split;
}

std::optional<QString> taskTerminalLocationAfterEnd(const QString& taskId, const QString& terminal,
                                                    const std::optional<QString>& split, const QString& ended)
{
    const std::optional<QString> beside = taskTerminalSplit(terminal, split);
    if (beside && ended == *beside)
        return taskTerminalPath(taskId, terminal);
    if (ended == terminal)
        return beside ? taskTerminalPath(taskId, *beside) : taskRoute(taskId);
    return std::nullopt;
}

} // namespace tolvik
