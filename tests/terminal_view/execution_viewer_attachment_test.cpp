#include "providers/computers/execution_viewer_attachment.h"

#include "models/computers/terminal_run.h"
#include "services/computers/terminal_session.h"
#include "services/computers/terminal_session_pool.h"
#include "support/fakes/fake_clock.h"
#include "utils/json/json.h"
#include "widgets/ui/widget_of.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

struct AttachmentRig
{
    AttachmentRig()
    {
        window.resize(400, 300);
        auto* layout = new QVBoxLayout(&window);
        terminal = new QWidget(&window);
        terminal->setFocusPolicy(Qt::StrongFocus);
        elsewhere = new QWidget(&window);
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(terminal);
        layout->addWidget(elsewhere);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    std::unique_ptr<TerminalSessionPool> makePool()
    {
        return std::make_unique<TerminalSessionPool>(QStringLiteral("u1"), [this](const QString& executionId) {
            TerminalSessionContext context;
            context.executionId = executionId;
            context.userId = QStringLiteral("u1");
            context.scheduler = &clock;
            context.clock = &clock;
            return std::make_unique<TerminalSession>(std::move(context));
        });
    }
    std::unique_ptr<ExecutionViewerAttachment> makeAttachment()
    {
        ExecutionViewerAttachment::Config config;
        config.terminalHasFocus = [this] { return terminal->hasFocus(); };
        config.isWidget = [](QObject* object) { return widgetOf(object) != nullptr; };
        config.isTerminal = [this](const QObject* object) { return object == terminal; };
        config.onTerminal = [this](QPointF global) {
            return terminal->rect().contains(terminal->mapFromGlobal(global).toPoint());
        };
        config.requestFocus = [this] { ++focusRequests; };
        return std::make_unique<ExecutionViewerAttachment>(config);
    }

    test::FakeClock clock;
    QWidget window;
    QWidget* terminal = nullptr;
    QWidget* elsewhere = nullptr;
    int focusRequests = 0;
};

void finish(TerminalSession& session, const char* status)
{
    session.setExecution(*TerminalExecution::fromJson(Json{{"id", session.executionId()}, {"status", status}}));
}

TEST(ExecutionViewerAttachment, ChangingTheExecutionReleasesTheOldSessionAndEndsItWhenFinished)
{
    AttachmentRig rig;
    auto pool = rig.makePool();
    auto viewer = rig.makeAttachment();
    QSignalSpy changedExecution(viewer.get(), &ExecutionViewerAttachment::executionChanged);
    viewer->setPool(pool.get());
    viewer->setExecutionId(QStringLiteral("A"));
    ASSERT_TRUE(viewer->session());
    EXPECT_TRUE(viewer->session()->hasView());
    TerminalSession* a = viewer->session();
    finish(*a, "running");

    viewer->setExecutionId(QStringLiteral("B"));
    EXPECT_EQ(changedExecution.count(), 2);
    EXPECT_FALSE(a->hasView());
    EXPECT_EQ(pool->keys(), (QStringList{"A", "B"})) << "a running session stays pooled";

    finish(*viewer->session(), "completed");
    viewer->setExecutionId(QStringLiteral("A"));
    EXPECT_EQ(pool->keys(), (QStringList{"A"})) << "the finished one is ended when its viewer leaves";
}

TEST(ExecutionViewerAttachment, TheLastViewerToAttachOwnsTheViewAndAPooledControlledSessionTakesFocus)
{
    AttachmentRig rig;
    auto pool = rig.makePool();
    auto first = rig.makeAttachment();
    first->setPool(pool.get());
    first->setExecutionId(QStringLiteral("A"));
    rig.clock.advanceMs(1);
    TerminalSession* session = first->session();
    session->setExecution(*TerminalExecution::fromJson(
        Json{{"id", "A"}, {"status", "user_controlling"}, {"controller_user_id", "u1"}}));
    ASSERT_TRUE(session->controlling());
    const int focusBefore = rig.focusRequests;

    auto second = rig.makeAttachment();
    second->setPool(pool.get());
    second->setExecutionId(QStringLiteral("A"));
    first.reset();
    EXPECT_TRUE(session->hasView()) << "releasing the earlier viewer changes nothing";
    QApplication::processEvents();
    EXPECT_EQ(rig.focusRequests, focusBefore + 1) << "coming back to a pooled session it controls";
}

TEST(ExecutionViewerAttachment, KeysOnTheTerminalWakeItAndPressesElsewhereMakeItIdle)
{
    AttachmentRig rig;
    auto pool = rig.makePool();
    auto viewer = rig.makeAttachment();
    viewer->setPool(pool.get());
    viewer->setExecutionId(QStringLiteral("A"));
    TerminalSession& session = *viewer->session();
    ASSERT_TRUE(session.idle());

    rig.elsewhere->setFocus();
    QTest::keyClick(rig.elsewhere, Qt::Key_A);
    EXPECT_TRUE(session.idle()) << "a key while the terminal has no focus";
    rig.terminal->setFocus();
    QTest::keyClick(rig.terminal, Qt::Key_A);
    EXPECT_FALSE(session.idle());
    QTest::mouseClick(rig.elsewhere, Qt::LeftButton);
    EXPECT_TRUE(session.idle()) << "a press elsewhere makes it idle at once";
    QTest::mouseClick(rig.terminal, Qt::LeftButton);
    EXPECT_FALSE(session.idle()) << "a press on the terminal is input in it";
}

TEST(ExecutionViewerAttachment, APoolThatGoesFirstLeavesNothingDangling)
{
    AttachmentRig rig;
    auto pool = rig.makePool();
    auto viewer = rig.makeAttachment();
    viewer->setPool(pool.get());
    viewer->setExecutionId(QStringLiteral("A"));
    pool.reset(); // sign-out
    EXPECT_FALSE(viewer->session());
    QTest::mouseClick(rig.elsewhere, Qt::LeftButton);
    auto next = rig.makePool();
    viewer->setPool(next.get());
    ASSERT_TRUE(viewer->session());
    EXPECT_EQ(next->keys(), (QStringList{"A"}));
    viewer.reset();
    EXPECT_FALSE(next->find(QStringLiteral("A"))->hasView());
}

} // namespace
} // namespace tolvik
