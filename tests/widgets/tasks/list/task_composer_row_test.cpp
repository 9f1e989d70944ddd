#include "widgets/tasks/list/task_child_composer.h"
#include "widgets/tasks/list/task_composer_row.h"

#include "support/pump_until.h"
#include "support/release_gate.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

// A submit or create that waits until the test lets it go, and may fail then.
struct HeldWork
{
    test::ReleaseGate gate;
    QStringList calls;
    bool fail = false;
    QCoro::Task<void> run(QString what)
    {
        calls << what;
        co_await gate.wait();
        if (fail)
            throw std::runtime_error("refused");
    }
    void release()
    {
        gate.release();
        test::drainEvents();
    }
};

TEST(TaskComposerRowTest, ASecondEnterWhileSubmittingCreatesNothingAndTheFieldClearsAfter)
{
    HeldWork work;
    TaskComposerRow row({.hint = "Add a task…", .label = "Add task", .name = "Add a task to Todo"},
                        [&work](QString title) { return work.run(title); });
    row.resize(400, 36);
    row.show();
    row.open();
    QTest::keyClicks(row.field(), "  Write ");
    QTest::keyClick(row.field(), Qt::Key_Return);
    EXPECT_TRUE(row.isBusy());
    EXPECT_FALSE(row.field()->isEnabled());
    QTest::keyClick(row.field(), Qt::Key_Return);
    row.submit();
    work.release();
    EXPECT_EQ(work.calls, QStringList{"Write"}) << "trimmed, and once";
    EXPECT_FALSE(row.isBusy());
    EXPECT_TRUE(row.isOpen());
    EXPECT_TRUE(row.field()->text().isEmpty());
    EXPECT_EQ(row.createButton()->accessibleName(), "Create — Add a task to Todo");

    // Blank titles never reach the submit; a failing one keeps the text.
    QTest::keyClicks(row.field(), "   ");
    row.submit();
    EXPECT_EQ(work.calls.size(), 1);
    row.field()->setText("Refused");
    work.fail = true;
    row.submit();
    work.release();
    EXPECT_FALSE(row.isBusy());
    EXPECT_EQ(row.field()->text(), "Refused");
    EXPECT_TRUE(row.field()->isEnabled());
}

TEST(TaskComposerRowTest, LosingFocusClosesOnlyABlankComposerAndEscapeCloses)
{
    QWidget host;
    auto* row = new TaskComposerRow({.hint = "Add a task…", .label = "Add task", .name = "n"},
                                    [](QString) -> QCoro::Task<void> { co_return; }, &host);
    auto* elsewhere = new QLineEdit(&host);
    elsewhere->move(0, 50);
    int closes = 0;
    QObject::connect(row, &TaskComposerRow::closed, [&closes] { ++closes; });
    host.resize(400, 100);
    host.show();
    QApplication::setActiveWindow(&host);
    struct Case
    {
        const char* text;
        bool staysOpen;
    };
    for (const Case c : {Case{"Keep me", true}, Case{"   ", false}}) {
        row->open();
        row->field()->setFocus();
        row->field()->setText(c.text);
        elsewhere->setFocus();
        test::drainEvents();
        EXPECT_EQ(row->isOpen(), c.staysOpen) << c.text;
    }
    EXPECT_EQ(closes, 1);
    row->open();
    row->field()->setText("gone");
    QTest::keyClick(row->field(), Qt::Key_Escape);
    EXPECT_FALSE(row->isOpen());
    EXPECT_TRUE(row->field()->text().isEmpty()) << "closing clears the text";
}

TEST(TaskChildComposerTest, KindsAskForATitleExceptTerminalsWhichAreMadeAtOnce)
{
    QList<std::pair<TaskChildKind, QString>> made;
    TaskChildComposer composer(
        {.parentLabel = "Launch",
         .kinds = {TaskChildKind::subtask, TaskChildKind::thread, TaskChildKind::document, TaskChildKind::terminal}},
        [&made](TaskChildKind kind, QString title) -> QCoro::Task<void> {
            made.append({kind, title});
            co_return;
        });
    composer.resize(400, 40);
    composer.show();
    EXPECT_EQ(composer.labelOf(TaskChildKind::subtask), "Subtask");

    composer.pick(TaskChildKind::terminal);
    test::drainEvents();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0], std::make_pair(TaskChildKind::terminal, QString()));
    EXPECT_EQ(composer.composer(), nullptr);

    composer.pick(TaskChildKind::thread);
    ASSERT_NE(composer.composer(), nullptr);
    EXPECT_EQ(composer.composer()->field()->placeholderText(), "Thread title…");
    EXPECT_EQ(composer.composer()->inputs().name, "Add thread under Launch");
    EXPECT_TRUE(composer.composer()->isOpen());
    QTest::keyClicks(composer.composer()->field(), " Kickoff  ");
    QTest::keyClick(composer.composer()->field(), Qt::Key_Return);
    test::drainEvents();
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[1], std::make_pair(TaskChildKind::thread, QString("Kickoff")));
    // Closing the field gives the menu back.
    QTest::keyClick(composer.composer()->field(), Qt::Key_Escape);
    test::drainEvents();
    EXPECT_FALSE(composer.pickedKind());
    EXPECT_EQ(composer.composer(), nullptr);
    EXPECT_TRUE(composer.menu()->isVisible());

    composer.setInputs({.parentLabel = "Todo", .kinds = {TaskChildKind::subtask}, .subtaskLabel = QString("Task")});
    EXPECT_EQ(composer.labelOf(TaskChildKind::subtask), "Task");
    composer.pick(TaskChildKind::subtask);
    ASSERT_NE(composer.composer(), nullptr);
    EXPECT_EQ(composer.composer()->field()->placeholderText(), "Task title…");
}

TEST(TaskChildComposerTest, ABusyCompactTriggerOpensNoMenuAndComesBackAfterAFailure)
{
    HeldWork work;
    work.fail = true;
    TaskChildComposer composer({.parentLabel = "Launch", .kinds = {TaskChildKind::subtask}, .immediate = true,
                                .compact = true},
                               [&work](TaskChildKind, QString title) { return work.run(title); });
    composer.resize(100, 30);
    composer.show();
    ASSERT_NE(composer.trigger(), nullptr);
    EXPECT_EQ(composer.trigger()->toolTip(), "Add to Launch");
    composer.pick(TaskChildKind::subtask);
    EXPECT_TRUE(composer.isBusy());
    auto* trigger = static_cast<AppInteraction*>(composer.trigger());
    EXPECT_FALSE(trigger->isInteractive()) << "a busy trigger takes no tap, so no menu opens";
    EXPECT_NE(trigger->findChild<AppSpinner*>(), nullptr);
    EXPECT_TRUE(trigger->findChild<AppSpinner*>()->isVisibleTo(trigger));
    composer.pick(TaskChildKind::subtask);
    EXPECT_EQ(work.calls.size(), 1) << "no second creation while busy";
    work.release();
    EXPECT_FALSE(composer.isBusy());
    EXPECT_TRUE(trigger->isInteractive());
    EXPECT_FALSE(trigger->findChild<AppSpinner*>()->isVisibleTo(trigger)) << "the plus is back";
}

} // namespace
} // namespace tolvik
