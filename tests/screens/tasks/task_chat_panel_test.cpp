#include "screens/tasks/task_chat_panel.h"

#include "providers/linked_work/beside_chat.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_link_hooks.h"
#include "screens/chat/chat_link_routing.h"
#include "screens/work/linked_column_chat_views.h"
#include "screens/work/linked_column_scope.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/routing/navigator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// Ada's window with a stand-in task page whose close action the test presses.
class TaskChatPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.signIn(ada);
        ChatLinkViews views;
        views.taskEditor = [this](StateContainer&, QString taskId, std::function<void()> close) -> QWidget* {
            opened.append(taskId);
            closePage = std::move(close);
            auto* page = new QWidget();
            page->setObjectName(QStringLiteral("task-page-") + taskId);
            lastPage = page;
            return page;
        };
        window.state().read(chatLinkViewsProvider).install(std::move(views));
        installLinkedColumnChatViews(window.state());
        host.resize(1200, 800);
        overlays = new OverlayHost(&host);
        host.show();
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    QWidget host;
    OverlayHost* overlays = nullptr;
    QStringList opened;
    std::function<void()> closePage;
    QPointer<QWidget> lastPage;
};

TEST_F(TaskChatPanelTest, ALinkedColumnBesideTheConversationTakesTheTaskAtOnce)
{
    QList<LinkedColumnItem> handed;
    auto* conversation = new QWidget();
    new LinkedColumnScope(
        conversation, [&handed](const LinkedColumnItem& item, bool) { handed.append(item); }, false, &host);
    QCoro::Task<void> task = openTaskFromChat(window.state(), conversation, QStringLiteral(" t1 "));
    EXPECT_TRUE(task.isReady()) << "nothing to wait for";
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.first().kind, LinkedColumnItemKind::task);
    EXPECT_EQ(handed.first().id, "t1");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(PanelRoute::openRoutes(&host).isEmpty());
}

TEST_F(TaskChatPanelTest, ANarrowWindowPushesThePageOverTheConversation)
{
    host.resize(700, 800);
    auto* navigator = new Navigator(&host);
    navigator->setGeometry(0, 0, 700, 800);
    auto* conversation = new QWidget(navigator);
    const int before = navigator->depth();
    QCoro::Task<void> task = openTaskFromChat(window.state(), conversation, QStringLiteral("t2"));
    QApplication::processEvents();
    EXPECT_EQ(opened, QStringList{"t2"});
    EXPECT_EQ(navigator->depth(), before + 1);
    EXPECT_TRUE(PanelRoute::openRoutes(&host).isEmpty()) << "no side panel on a narrow window";
    EXPECT_FALSE(task.isReady());
    closePage();
    test::waitForTask(std::move(task));
    EXPECT_EQ(navigator->depth(), before);
}

TEST_F(TaskChatPanelTest, AWideWindowOpensA480PointPanelThatThePagesCloseCloses)
{
    auto* conversation = new QWidget(&host);
    QCoro::Task<void> task = openTaskFromChat(window.state(), conversation, QStringLiteral("t3"));
    QApplication::processEvents();
    ASSERT_EQ(opened, QStringList{"t3"});
    ASSERT_EQ(PanelRoute::openRoutes(&host).size(), 1);
    QWidget* box = PanelRoute::openRoutes(&host).first()->findChild<QWidget*>(QStringLiteral("taskChatPanel"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->width(), kTaskChatPanelWidth);
    EXPECT_EQ(box->height(), host.height());
    EXPECT_TRUE(box->isAncestorOf(lastPage));
    EXPECT_FALSE(task.isReady());

    closePage();
    test::waitForTask(std::move(task));
    QApplication::processEvents();
    EXPECT_TRUE(PanelRoute::openRoutes(&host).isEmpty());
}

TEST_F(TaskChatPanelTest, TheWindowsTaskLinkHookOpensThroughThePanel)
{
    installTaskChatOpener(window.state());
    const auto& open = window.state().read(taskLinkHooksProvider).hooks().openTaskFromChat;
    ASSERT_TRUE(open);
    auto* conversation = new QWidget(&host);
    EXPECT_FALSE(open(conversation, QStringLiteral("  "))) << "a blank id opens nothing";
    EXPECT_TRUE(open(conversation, QStringLiteral("t4")));
    QApplication::processEvents();
    EXPECT_EQ(opened, QStringList{"t4"});
    EXPECT_EQ(PanelRoute::openRoutes(&host).size(), 1);
    closePage();
    QApplication::processEvents();
}

} // namespace
} // namespace tolvik
