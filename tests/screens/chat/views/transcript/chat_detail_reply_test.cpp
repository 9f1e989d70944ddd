#include "screens/chat/chat_detail_test_fixture.h"
#include "screens/chat/room_composer_area.h"

#include "providers/chat/composer/composer_reply_target.h"
#include "providers/chat/threads/thread_starter.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "widgets/chat/composer/composer_reply_bar.h"
#include "widgets/chat/threads/start_thread_toggle.h"
#include "widgets/ui/controls/app_button.h"

namespace tolvik {
namespace {

class ChatDetailReplyTest : public ChatDetailScreenTest
{
protected:
    void showRoom(ChatRoom room)
    {
        set([room](DetailTestInputs& in) {
            in.selected = room;
            MessageList list;
            list.items = {detailTestMessage(room.id, 1), detailTestMessage(room.id, 2)};
            in.messages = list;
        });
    }
};

TEST_F(ChatDetailReplyTest, ReplyActionShowsTheBarAndTheSendAnswersTheMessage)
{
    showRoom(detailTestRoom("r1"));
    ChatDetailScreen& pane = makeScreen();
    ASSERT_FALSE(pane.composerArea().replyBar()->isVisible());
    const auto onReply = pane.messageList()->inputs().rowHandlers.onReply;
    ASSERT_TRUE(static_cast<bool>(onReply));
    onReply(detailTestMessage(QStringLiteral("r1"), 2));
    test::drainEvents();
    EXPECT_TRUE(pane.composerArea().replyBar()->isVisible());
    EXPECT_EQ(pane.composerArea().replyBar()->heading(), QStringLiteral("Replying to Bob"));
    EXPECT_EQ(pane.composerArea().replyBar()->preview(), QStringLiteral("message 2"));
    EXPECT_TRUE(pane.composerArea().startThreadToggle()->isVisible());
    EXPECT_FALSE(pane.composerArea().startThreadToggle()->model().mode);

    pane.composer()->inputState()->userEdited(QStringLiteral("agreed"));
    pane.composer()->inputState()->sends().sendFromComposer();
    test::drainEvents();
    EXPECT_EQ(source->sent, QStringList{"agreed"});
    EXPECT_EQ(source->replyIds, QStringList{"m2"});
    EXPECT_FALSE(pane.composerArea().replyBar()->isVisible()) << "a completed send clears the target";
    EXPECT_FALSE(pane.composerArea().startThreadToggle()->isVisible());

    // Cancel clears it too.
    onReply(detailTestMessage(QStringLiteral("r1"), 1));
    test::drainEvents();
    ASSERT_TRUE(pane.composerArea().replyBar()->isVisible());
    pane.composerArea().replyBar()->cancelButton()->activate();
    test::drainEvents();
    EXPECT_FALSE(pane.composerArea().replyBar()->isVisible());
    EXPECT_FALSE(pane.composerArea().replyTarget()->replyTarget().has_value());
}

TEST_F(ChatDetailReplyTest, BeginThreadRequestTurnsTheModeOnWhereTheRoomOffersThreads)
{
    ChatRoom deep = detailTestRoom("t4");
    deep.threadDepth = 4;
    showRoom(deep);
    ChatDetailScreen& pane = makeScreen();
    pane.composerArea().replyTarget()->setReplyingTo(detailTestMessage(QStringLiteral("t4"), 1));
    scope->read(beginThreadRequestProvider(QStringLiteral("t4"))).setState(detailTestMessage(QStringLiteral("t4"), 2));
    test::drainEvents();
    EXPECT_EQ(pane.composerArea().replyTarget()->replyTarget()->id, QStringLiteral("m2"));
    ASSERT_TRUE(pane.composerArea().startThreadToggle()->isVisible());
    EXPECT_TRUE(pane.composerArea().startThreadToggle()->model().mode);
    EXPECT_EQ(pane.composer()->inputState()->sends().threadSource()->id, QStringLiteral("m2"));
    EXPECT_TRUE(pane.composerArea().startThreadToggle()->privacyPicker() != nullptr);

    // One level deeper no thread can start: the reply bar stays, the toggle and the source go.
    ChatRoom deeper = detailTestRoom("t5");
    deeper.threadDepth = 5;
    showRoom(deeper);
    pane.composerArea().replyTarget()->beginThreadFrom(detailTestMessage(QStringLiteral("t5"), 1));
    test::drainEvents();
    EXPECT_TRUE(pane.composerArea().replyBar()->isVisible());
    EXPECT_FALSE(pane.composerArea().startThreadToggle()->isVisible());
    EXPECT_FALSE(pane.composer()->inputState()->sends().threadSource().has_value());
}

TEST(StartThreadToggleText, SaysWhereRepliesGo)
{
    EXPECT_EQ(startThreadToggleText(false),
              QStringLiteral("Start a thread: replies stay here instead of the main chat"));
    EXPECT_EQ(startThreadToggleText(true),
              QStringLiteral("Start a thread: replies go to a new thread under this message"));
}

} // namespace
} // namespace tolvik
