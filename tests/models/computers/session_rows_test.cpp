#include "models/computers/session_rows.h"

#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TerminalExecution sessionRowsExecution(const char* id, const char* status, qint64 attempt)
{
    TerminalExecution execution;
    execution.id = QString::fromLatin1(id);
    execution.kind = QStringLiteral("terminal");
    execution.status = QString::fromLatin1(status);
    execution.attempt = attempt;
    return execution;
}

TerminalRun sessionRowsRun(const char* id, QList<TerminalExecution> executions, const char* createdAt = nullptr)
{
    TerminalRun run;
    run.id = QString::fromLatin1(id);
    run.executions = std::move(executions);
    if (createdAt)
        run.createdAt = parseIsoLenient(QString::fromLatin1(createdAt));
    return run;
}

QStringList sessionRowsIds(const QList<SessionRow>& rows)
{
    QStringList ids;
    for (const SessionRow& row : rows)
        ids.append(row.run.id);
    return ids;
}

TEST(SessionRowsTest, OnlyRunsWhoseLatestAttemptGoesAreListedFlaggedFirstThenNewest)
{
    SessionRowsInput input;
    input.taskOrder = {QStringLiteral("t1"), QStringLiteral("t2")};
    input.runsByTask.insert(QStringLiteral("t1"),
                            {sessionRowsRun("retried", {sessionRowsExecution("old", "running", 1),
                                                        sessionRowsExecution("new", "completed", 2)}),
                             sessionRowsRun("older", {sessionRowsExecution("e-older", "running", 1)}, "2026-01-05T09:00:00Z"),
                             sessionRowsRun("empty", {})});
    input.runsByTask.insert(QStringLiteral("t2"),
                            {sessionRowsRun("newer", {sessionRowsExecution("e-newer", "running", 1)}, "2026-01-05T11:00:00Z"),
                             sessionRowsRun("flagged", {sessionRowsExecution("e-flagged", "completed", 1),
                                                        sessionRowsExecution("e-flag2", "paused", 2)},
                                            "2026-01-04T08:00:00Z")});
    input.attention = {QStringLiteral("e-flag2")};
    input.attentionTitles.insert(QStringLiteral("e-flag2"), QStringLiteral("Approve the deploy"));
    input.taskTitles.insert(QStringLiteral("t1"), QStringLiteral("Fix the build"));
    input.currentExecutionId = QStringLiteral("e-older");

    const QList<SessionRow> rows = sessionRows(input);
    EXPECT_EQ(sessionRowsIds(rows), (QStringList{"flagged", "newer", "older"}))
        << "the run whose latest attempt finished is left out even with an older one running";
    EXPECT_EQ(rows[0].status, QStringLiteral("Needs you")) << "whatever its status";
    EXPECT_EQ(rows[0].attentionTitle, QStringLiteral("Approve the deploy"));
    EXPECT_EQ(rows[0].latest.id, QStringLiteral("e-flag2"));
    EXPECT_EQ(rows[1].title, QStringLiteral("Terminal")) << "a task not in the list: the run's label";
    EXPECT_EQ(rows[2].title, QStringLiteral("Fix the build"));
    EXPECT_TRUE(rows[2].current);
    EXPECT_FALSE(rows[1].current);
    EXPECT_FALSE(rows[1].attention);
}

TEST(SessionRowsTest, ChangedFilesAreCountedInTheSingularForOne)
{
    TerminalWorkspace one;
    one.changedFiles = 1;
    one.added = 3;
    one.removed = 1;
    EXPECT_EQ(changedFilesText(one)->joined(), QStringLiteral("1 file +3 \u22121"));
    TerminalWorkspace many = one;
    many.changedFiles = 4;
    EXPECT_EQ(changedFilesText(many)->files, QStringLiteral("4 files"));
    EXPECT_FALSE(changedFilesText(TerminalWorkspace{}));
}

} // namespace
} // namespace tolvik
