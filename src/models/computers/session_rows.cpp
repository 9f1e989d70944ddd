#include "models/computers/session_rows.h"

#include <algorithm>

namespace tolvik {

QList<SessionRow> sessionRows(const SessionRowsInput& input)
{
    QList<SessionRow> rows;
    for (const QString& taskId : input.taskOrder) {
        for (const TerminalRun& run : input.runsByTask.value(taskId)) {
            const std::optional<TerminalExecution> latest = run.latest();
            if (!latest || latest->finished())
                continue;
            SessionRow row;
            row.run = run;
            row.taskId = taskId;
            row.latest = *latest;
            row.attention = input.attention.contains(latest->id);
            if (const auto title = input.attentionTitles.constFind(latest->id); title != input.attentionTitles.constEnd())
                row.attentionTitle = *title;
            row.title = input.taskTitles.value(taskId, run.label());
            if (input.taskTitles.contains(taskId) && row.title.isEmpty())
                row.title = run.label();
            row.status = row.attention ? std::optional<QString>(QStringLiteral("Needs you"))
                                       : executionStatusLabel(*latest, input.userId);
            row.current = input.currentExecutionId == latest->id;
            rows.append(std::move(row));
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const SessionRow& a, const SessionRow& b) {
        if (a.attention != b.attention)
            return a.attention;
        if (!a.run.createdAt || !b.run.createdAt)
            return false;
        return *a.run.createdAt > *b.run.createdAt;
    });
    return rows;
}

std::optional<ChangedFilesText> changedFilesText(const TerminalWorkspace& workspace)
{
    if (workspace.changedFiles <= 0)
        return std::nullopt;
    ChangedFilesText text;
    text.files = QString::number(workspace.changedFiles)
                 + (workspace.changedFiles == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
    text.added = QStringLiteral("+") + QString::number(workspace.added);
    text.removed = QStringLiteral("\u2212") + QString::number(workspace.removed);
    return text;
}

} // namespace tolvik
