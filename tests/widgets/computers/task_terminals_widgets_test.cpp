// The terminals section, the sessions overview and the start panels as their screens drive them.
#include "widgets/computers/sessions_overview.h"
#include "widgets/tasks/sections/task_terminal_panels.h"
#include "widgets/tasks/sections/task_terminals_section.h"

#include "utils/json/json.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/tasks/sections/task_section.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_section_header.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>

namespace tolvik {
namespace {

TerminalExecution terminalsWidgetsExecution(const char* id, const char* status, qint64 attempt = 1)
{
    TerminalExecution execution;
    execution.id = QString::fromLatin1(id);
    execution.kind = QStringLiteral("terminal");
    execution.status = QString::fromLatin1(status);
    execution.attempt = attempt;
    return execution;
}

TerminalRun terminalsWidgetsRun(const char* id, QList<TerminalExecution> executions)
{
    TerminalRun run;
    run.id = QString::fromLatin1(id);
    run.executions = std::move(executions);
    return run;
}

TaskEntityRow* terminalsWidgetsRow(QWidget& root, const char* runId)
{
    return root.findChild<TaskEntityRow*>(QStringLiteral("task-terminal-") + QString::fromLatin1(runId));
}

TEST(TaskTerminalsSectionTest, RowsCountEveryRunShowNeedsYouAndOpenTheLatestExecution)
{
    TaskTerminalsSectionInputs inputs;
    inputs.taskTitle = QStringLiteral("Fix the build");
    inputs.runs = {terminalsWidgetsRun("empty", {}),
                   terminalsWidgetsRun("flagged", {terminalsWidgetsExecution("e-done", "completed")}),
                   terminalsWidgetsRun("retried", {terminalsWidgetsExecution("e-1", "failed", 1),
                                                   terminalsWidgetsExecution("e-2", "running", 2)}),
                   terminalsWidgetsRun("odd", {terminalsWidgetsExecution("e-odd", "weird_status")})};
    inputs.attention = {QStringLiteral("e-done")};
    TaskTerminalsSection section(inputs);

    EXPECT_EQ(section.frame()->header()->countText(), QStringLiteral("4")) << "a run without executions counts";
    EXPECT_FALSE(terminalsWidgetsRow(section, "empty")) << "but shows no row";
    EXPECT_FALSE(section.findChild<QWidget*>(QStringLiteral("task-terminals-hint"))) << "and hides the hint";
    ASSERT_TRUE(terminalsWidgetsRow(section, "flagged"));
    EXPECT_EQ(terminalsWidgetsRow(section, "flagged")->inputs().meta, QStringLiteral("Needs you")) << "whatever its status";
    EXPECT_EQ(terminalsWidgetsRow(section, "odd")->inputs().meta, std::nullopt) << "an unknown status shows none";
    EXPECT_EQ(terminalsWidgetsRow(section, "retried")->inputs().removeLabel, QStringLiteral("Remove Terminal"));

    QStringList opened;
    QStringList removed;
    QObject::connect(&section, &TaskTerminalsSection::openRequested, [&](const QString& id) { opened.append(id); });
    QObject::connect(&section, &TaskTerminalsSection::removeRequested, [&](const QString& id) { removed.append(id); });
    Q_EMIT terminalsWidgetsRow(section, "retried")->tapped();
    Q_EMIT terminalsWidgetsRow(section, "retried")->removeRequested();
    EXPECT_EQ(opened, QStringList{QStringLiteral("e-2")}) << "the latest execution, not the run";
    EXPECT_EQ(removed, QStringList{QStringLiteral("retried")});
    EXPECT_FALSE(section.findChild<OptionPicker*>(QStringLiteral("task-terminal-run-on")))
        << "no own computer, no Run on";
}

TEST(TaskTerminalsSectionTest, AnEmptyTaskHintsAStartShowsTheChecklistAndRunOnListsWhyAComputerCannot)
{
    TaskTerminalsSectionInputs inputs;
    TaskTerminalsSection section(inputs);
    auto* hint = section.findChild<QLabel*>(QStringLiteral("task-terminals-hint"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), QStringLiteral("Work in a terminal on this task's computer, kept with the task."));
    auto* add = section.findChild<TaskSectionAddPill*>(QStringLiteral("task-terminals-add"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->accessibleName(), QStringLiteral("Start a terminal on this task"));

    inputs.starting = true;
    inputs.adding = true;
    inputs.runOnOptions = {{QStringLiteral("room"), QStringLiteral("This thread's computer"), std::nullopt},
                           {QStringLiteral("plain"), QStringLiteral("plain"), QStringLiteral("Cannot open a terminal")}};
    section.setInputs(inputs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the rows drawn before
    EXPECT_TRUE(section.findChild<QWidget*>(QStringLiteral("task-terminal-starting")));
    EXPECT_FALSE(section.findChild<QWidget*>(QStringLiteral("task-terminals-hint"))) << "the checklist stands for it";
    EXPECT_EQ(TaskTerminalsSection::startingStep(std::nullopt), QStringLiteral("Getting this task's computer"));
    CloudComputer settingUp;
    settingUp.status = QStringLiteral("setting_up");
    settingUp.step = QStringLiteral("Cloning the repository");
    EXPECT_EQ(TaskTerminalsSection::startingStep(settingUp), QStringLiteral("Cloning the repository"));
    auto* picker = section.findChild<OptionPicker*>(QStringLiteral("task-terminal-run-on"));
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->options().size(), 2);
    EXPECT_TRUE(picker->options()[1].disabled);
    EXPECT_EQ(picker->options()[1].description, QStringLiteral("Cannot open a terminal"));
    EXPECT_EQ(picker->shownText(), QStringLiteral("This thread's computer"));
    int adds = 0;
    QObject::connect(&section, &TaskTerminalsSection::addRequested, [&] { ++adds; });
    add = section.findChild<TaskSectionAddPill*>(QStringLiteral("task-terminals-add"));
    EXPECT_TRUE(add->isBusy());
    Q_EMIT add->tapped();
    EXPECT_EQ(adds, 0) << "adding: the pill does nothing";
}

TEST(SessionsOverviewTest, TheViewersOwnSessionReadsYoureHereAndCannotBeTapped)
{
    SessionRow mine;
    mine.run = terminalsWidgetsRun("r1", {terminalsWidgetsExecution("e1", "running")});
    mine.latest = mine.run.executions.first();
    mine.taskId = QStringLiteral("t1");
    mine.title = QStringLiteral("Fix the build");
    mine.current = true;
    TerminalWorkspace workspace;
    workspace.branch = QStringLiteral("fix/build");
    workspace.changedFiles = 1;
    workspace.added = 3;
    workspace.removed = 1;
    mine.latest.workspace = workspace;
    SessionRow other = mine;
    other.run.id = QStringLiteral("r2");
    other.latest.id = QStringLiteral("e2");
    other.current = false;

    SessionsOverview overview({mine, other});
    overview.resize(320, 200);
    const QList<SessionOverviewRow*> rows = overview.rowWidgets();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->placeText(), QStringLiteral("You're here"));
    EXPECT_TRUE(rows[0]->detailTexts().contains(QStringLiteral("1 file +3 \u22121")));
    EXPECT_TRUE(rows[0]->detailTexts().contains(QStringLiteral("fix/build")));
    QList<QPair<QString, QString>> opened;
    QObject::connect(&overview, &SessionsOverview::openRequested,
                     [&](const QString& task, const QString& execution) { opened.append({task, execution}); });
    for (SessionOverviewRow* row : rows) {
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(row, &release);
    }
    EXPECT_EQ(opened, (QList<QPair<QString, QString>>{{"t1", "e2"}})) << "only the other session opens";

    overview.setRows({});
    EXPECT_TRUE(overview.findChild<QWidget*>(QStringLiteral("sessions-empty")));
}

TEST(TerminalPanelsTest, TheCapacityBodyHoldsEveryButtonWhileOneCloses)
{
    TerminalCapacityRefusal refusal;
    refusal.holders = {{QStringLiteral("e1"), QStringLiteral("2026-01-05T15:04:00Z"), QStringLiteral("Fix the build")},
                       {QStringLiteral("e2"), std::nullopt, std::nullopt}};
    refusal.heldByOthers = 1;
    TerminalCapacityBody body(refusal);
    auto* explanation = body.findChild<QLabel*>(QStringLiteral("capacity-explanation"));
    ASSERT_TRUE(explanation);
    EXPECT_TRUE(explanation->text().endsWith(QStringLiteral("1 more is in use by others.")));
    QStringList labels;
    for (QLabel* label : body.findChildren<QLabel*>())
        labels.append(label->text());
    EXPECT_TRUE(labels.contains(QStringLiteral("Terminal with no task")));

    QStringList asked;
    QObject::connect(&body, &TerminalCapacityBody::closeRequested, [&](const QString& id) { asked.append(id); });
    ASSERT_EQ(body.closeButtons().size(), 2);
    Q_EMIT body.closeButtons()[1]->tapped();
    body.setClosing(QStringLiteral("e2"));
    Q_EMIT body.closeButtons()[0]->tapped();
    EXPECT_EQ(asked, QStringList{QStringLiteral("e2")}) << "nothing else while one closes";
    body.setClosing(std::nullopt);
    Q_EMIT body.closeButtons()[0]->tapped();
    EXPECT_EQ(asked, (QStringList{"e2", "e1"}));

    TerminalWorkInBody workIn(workInRows(Json{{"id", "desk"}}, {false, false}));
    QList<WorkInRow> chosen;
    QObject::connect(&workIn, &TerminalWorkInBody::rowChosen, [&](const WorkInRow& row) { chosen.append(row); });
    const QList<TaskEntityRow*> rows = workIn.findChildren<TaskEntityRow*>(QStringLiteral("work-in-row"));
    ASSERT_EQ(rows.size(), 2);
    Q_EMIT rows[1]->tapped();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().kind, WorkInRow::Kind::ownFolder);
}

} // namespace
} // namespace tolvik
