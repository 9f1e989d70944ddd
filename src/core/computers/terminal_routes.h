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

// The execution a task's terminal location shows beside its terminal: only with a terminal, and
// only another, non-empty one.
std::optional<QString> taskTerminalSplit(const std::optional<QString>& terminal, const std::optional<QString>& split);

// Where a task's terminals go once the user ended one of them: the split alone closes, the
// terminal gives its place to the split or, alone, to the task page; none for any other id.
std::optional<QString> taskTerminalLocationAfterEnd(const QString& taskId, const QString& terminal,
                                                    const std::optional<QString>& split, const QString& ended);

} // namespace tolvik
