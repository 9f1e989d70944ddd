#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// "/runs/<run>/terminal": the terminal of one run or execution request.
QString runTerminalPath(const QString& runId);
// "/tasks/<task>?terminal=<terminal>": a task page with one of its terminals open, and
// "&split=<split>" beside it when a second, different one is open too.
QString taskTerminalPath(const QString& taskId, const QString& terminalId,
                         const std::optional<QString>& splitId = std::nullopt);

} // namespace tolvik
