#pragma once

#include "models/computers/terminal_run.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// One live session of the sessions overview.
struct SessionRow
{
    TerminalRun run;
    QString taskId;
    TerminalExecution latest;
    bool attention = false;
    std::optional<QString> attentionTitle;
    QString title;                 // the task's, else the run's label
    std::optional<QString> status; // "Needs you" when flagged
    bool current = false;          // the session the viewer shows
    bool operator==(const SessionRow&) const = default;
};

// What the overview reads of the task terminals store and the task list.
struct SessionRowsInput
{
    QMap<QString, QList<TerminalRun>> runsByTask;
    QStringList taskOrder;
    QSet<QString> attention;
    QMap<QString, QString> attentionTitles;
    QHash<QString, QString> taskTitles;
    std::optional<QString> currentExecutionId;
    std::optional<QString> userId;
};

// The runs whose latest attempt still goes: flagged ones first, then the newest run first.
QList<SessionRow> sessionRows(const SessionRowsInput& input);

// "1 file", "3 files" and the "+added" and "−removed" counts of a workspace; none without changes.
struct ChangedFilesText
{
    QString files;
    QString added;
    QString removed;
    QString joined() const { return files + QLatin1Char(' ') + added + QLatin1Char(' ') + removed; }
};
std::optional<ChangedFilesText> changedFilesText(const TerminalWorkspace& workspace);

} // namespace tolvik
