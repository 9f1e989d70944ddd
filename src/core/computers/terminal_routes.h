#pragma once

#include <QString>

namespace tolvik {

// "/runs/<run>/terminal": the terminal of one run or execution request.
QString runTerminalPath(const QString& runId);
// "/tasks/<task>?terminal=<terminal>": a task page with one of its terminals open.
QString taskTerminalPath(const QString& taskId, const QString& terminalId);

} // namespace tolvik
