#include "screens/chat/chat_node_view.h"

#include "support/fixtures/chat_node_fixture.h"

#include "providers/chat/rooms/chat_node_session.h"
#include "providers/chat/holder/chat_panes.h"
#include "screens/chat/room_composer.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "support/wait_for_task.h"
#include "widgets/routing/navigator.h"
#include "screens/chat/composer/message_input.h"

#include <gtest/gtest.h>

namespace tolvik {

class ChatNodeViewTest : public ChatNodeFixture
{
protected:
    ChatDetailEnv env()
    {
        ChatDetailEnv detail;
        detail.reportViewedRoom = [](const std::optional<QString>&) {};
        detail.lastReadMessageId = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        detail.notice = [this](const QString& text, int ms) {
            notices.append(text + QStringLiteral(" / ") + QString::number(ms));
        };
        return detail;
    }
};

TEST_F(ChatNodeViewTest, APendingThreadPageTakesNoFilesAndBecomesTheCreatedThread)
{
    auto page = std::make_unique<ChatNodePage>(*window, pending, nullptr, env());
    page->resize(420, 700);
    page->show();
    ChatNodeView* view = page->view();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->pane(), ChatPane::page);
    EXPECT_EQ(page->objectName(), QStringLiteral("chat_node_page_pending-thread:src-1"));
    EXPECT_FALSE(page->canDock()) << "a pending thread stays a page";
    ChatDetailScreen* screen = view->screen();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->shownRoom()->id, pending.id);
    EXPECT_FALSE(screen->composer()->inputState()->filesOffered());
    EXPECT_TRUE(screen->composer()->input()->findChild<QWidget*>(QStringLiteral("composerAttach"))->isHidden());
    EXPECT_TRUE(screen->messageList()->rowHandlers().onRetryFirstReply)
        << "a failed first reply is retried through the node";

    screen->sendFromComposer(QStringLiteral("first from the page"), MessageType::text, {});
    ASSERT_TRUE(test::pumpUntil([&] { return !page->node().isPending; }));
    const QString threadId = page->node().id;
    EXPECT_EQ(page->objectName(), QStringLiteral("chat_node_page_") + threadId);
    EXPECT_TRUE(page->canDock());
    ChatDetailScreen* adopted = page->view()->screen();
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->shownRoom()->id, threadId);
    EXPECT_TRUE(adopted->composer()->inputState()->filesOffered()) << "the created thread takes files";
    EXPECT_FALSE(adopted->messageList()->rowHandlers().onRetryFirstReply);
    EXPECT_TRUE(test::pumpUntil([&] { return adopted->areaShowing() == QStringLiteral("list"); }));
    EXPECT_EQ(serverContents(threadId), QStringList{QStringLiteral("first from the page")});
    EXPECT_TRUE(notices.isEmpty());
    page.reset();
    quiesce();
}

TEST_F(ChatNodeViewTest, ADockedPageGoesBesideItsSelectedParentElseIsSelected)
{
    ChatRoom thread = chatHolderRoom(QStringLiteral("thread-1"), ChatRoomType::group);
    thread.parentRoomId = otherRoomId;
    holder->opening().prepareChatFromPush(otherRoomId);
    quiesce();
    const std::optional<ChatRoom> selected = window->read(selectedChatProvider).state();
    ASSERT_TRUE(selected);
    ASSERT_EQ(selected->id, otherRoomId);
    {
        ChatNodePage page(*window, thread, nullptr, env());
        EXPECT_TRUE(page.canDock());
        page.onDock();
        const std::optional<ChatRoom> beside = window->read(secondaryChatNodeProvider).state();
        ASSERT_TRUE(beside);
        EXPECT_EQ(beside->id, QStringLiteral("thread-1"));
    }
    window->read(secondaryChatNodeProvider).setState(std::nullopt);
    {
        ChatNodePage page(*window, chatHolderRoom(roomId), nullptr, env());
        page.onDock();
        EXPECT_TRUE(test::pumpUntil([&] { return holder->openRoomId() == roomId; }));
        EXPECT_FALSE(window->read(secondaryChatNodeProvider).state());
    }
    quiesce();
}

TEST_F(ChatNodeViewTest, TheNavigatorsOwnNodePageGoesOnThePageStackAndItsOpenEndsWhenPopped)
{
    // Only the width is told: the page itself is the navigator's own.
    auto hooks = std::make_shared<ThreadNavigatorHooks>();
    hooks->usesSheet = [](QPointer<QWidget>) { return true; };
    window->read(threadNavigatorHooksProvider).setState(hooks);
    Navigator stack;
    auto* context = new QWidget;
    stack.setRoot(context);
    stack.resize(420, 700);
    stack.show();

    bool ended = false;
    auto open = [](StateContainer* state, QPointer<QWidget> from, ChatRoom room, bool* done) -> QCoro::Task<void> {
        co_await ThreadNavigator(*state).open(from, std::move(room));
        *done = true;
    }(window, context, pending, &ended);
    ASSERT_TRUE(test::pumpUntil([&] { return stack.routes().size() == 2; }));
    QWidget* top = stack.routes().last().widget;
    ASSERT_TRUE(qobject_cast<ChatNodePage*>(top));
    EXPECT_EQ(top->objectName(), QStringLiteral("chat_node_page_pending-thread:src-1"));
    EXPECT_FALSE(ended) << "the open lasts while the page shows";

    ASSERT_TRUE(stack.pop());
    test::waitForTask(std::move(open));
    EXPECT_TRUE(ended);
    quiesce();
}

} // namespace tolvik
