#include "screens/linked_work/chat_column_lane.h"

#include "support/fixtures/chat_node_fixture.h"

#include "core/layout/linked_column_item_controls.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/linked_work_state/linked_work_state.h"
#include "screens/chat/chat_node_view.h"
#include "screens/chat/views/threads/thread_navigator.h"

#include <gtest/gtest.h>

namespace tolvik {

class ChatColumnLaneTest : public ChatNodeFixture
{
protected:
    ChatRoom thread(const QString& id) const
    {
        ChatRoom room = chatHolderRoom(id, ChatRoomType::group);
        room.parentRoomId = otherRoomId;
        return room;
    }

    std::optional<QString> shared() const
    {
        const std::optional<ChatRoom>& value = window->read(linkedColumnThreadProvider).state();
        return value ? std::optional<QString>(value->id) : std::nullopt;
    }
};

TEST_F(ChatColumnLaneTest, AThreadOpenedInsideStaysInTheLaneAndStepsBackToItsRoom)
{
    // A desktop window: threads open beside, not as pushed pages.
    auto hooks = std::make_shared<ThreadNavigatorHooks>();
    hooks->usesSheet = [](QPointer<QWidget>) { return false; };
    window->read(threadNavigatorHooksProvider).setState(hooks);
    // The lane sits in a column item, as the item view places it.
    QWidget item;
    bool leftItem = false;
    LinkedColumnItemControls outer;
    outer.onBack = [&leftItem] { leftItem = true; };
    LinkedColumnItemControls::set(&item, outer);
    auto* lane = new ChatColumnLane(*window, parent, false, &item);
    EXPECT_EQ(lane->lane().read(chatPaneProvider).state(), ChatPane::column);
    ASSERT_TRUE(lane->nodeView());
    EXPECT_EQ(lane->nodeView()->objectName(), QStringLiteral("linked-column-thread-") + otherRoomId);

    const ChatRoom reply = thread(QStringLiteral("thread-7"));
    test::waitForTask(ThreadNavigator(lane->lane()).open(lane->nodeView(), reply));
    EXPECT_EQ(lane->node().id, reply.id);
    ASSERT_TRUE(lane->nodeView());
    EXPECT_EQ(lane->nodeView()->objectName(), QStringLiteral("linked-column-thread-thread-7"));
    EXPECT_FALSE(window->read(secondaryChatNodeProvider).state()) << "nothing opens beside the room screen";
    EXPECT_FALSE(window->read(threadsDirectoryOpenProvider).state());

    // Away from its own room the view carries its own back, to the lane's room, not out of the item.
    const std::optional<LinkedColumnItemControls> own = LinkedColumnItemControls::maybeOf(lane->nodeView());
    ASSERT_TRUE(own && own->onBack && own->onOpenFull);
    own->leave();
    EXPECT_FALSE(leftItem);
    EXPECT_EQ(lane->node().id, otherRoomId);
    EXPECT_EQ(lane->nodeView()->objectName(), QStringLiteral("linked-column-thread-") + otherRoomId);
    // At its own room the item's controls apply again, and the room's header leads with the item's
    // back rather than a way out of the chat.
    item.resize(420, 700);
    item.show();
    ASSERT_TRUE(test::pumpUntil([&] { return lane->findChild<QWidget*>(QStringLiteral("linked-column-back")); }));
    EXPECT_FALSE(lane->findChild<QWidget*>(QStringLiteral("chat_header_back")));
    EXPECT_FALSE(lane->findChild<QWidget*>(QStringLiteral("chat_header_close_secondary")));
    LinkedColumnItemControls::maybeOf(lane->nodeView())->leave();
    EXPECT_TRUE(leftItem);
    quiesce();
}

TEST_F(ChatColumnLaneTest, APublishingLaneTellsItsNodeAfterTheFrameFollowsAndClearsWhatItTold)
{
    auto lane = std::make_unique<ChatColumnLane>(*window, parent, true);
    EXPECT_FALSE(shared()) << "never written while building";
    ASSERT_TRUE(test::pumpUntil([&] { return shared() == otherRoomId; }));

    // Another view tells a thread while the lane shows the one it told: the lane follows.
    window->read(linkedColumnThreadProvider).setState(thread(QStringLiteral("thread-8")));
    EXPECT_EQ(lane->node().id, QStringLiteral("thread-8"));
    ASSERT_TRUE(test::pumpUntil([&] { return lane->nodeView() && lane->nodeView()->shownRoom().id == QStringLiteral("thread-8"); }));

    // Gone: what it told is cleared on the next turn...
    lane.reset();
    ASSERT_TRUE(test::pumpUntil([&] { return !shared(); }));

    // ...unless somebody told another thread in between.
    lane = std::make_unique<ChatColumnLane>(*window, parent, true);
    ASSERT_TRUE(test::pumpUntil([&] { return shared() == otherRoomId; }));
    lane.reset();
    window->read(linkedColumnThreadProvider).setState(thread(QStringLiteral("thread-9")));
    test::drainEvents();
    EXPECT_EQ(shared(), QStringLiteral("thread-9"));
    quiesce();
}

TEST_F(ChatColumnLaneTest, ALaneThatDoesNotPublishLeavesTheSharedThreadAlone)
{
    window->read(linkedColumnThreadProvider).setState(thread(QStringLiteral("thread-3")));
    {
        ChatColumnLane lane(*window, parent, false);
        test::drainEvents();
        EXPECT_EQ(shared(), QStringLiteral("thread-3"));
        window->read(linkedColumnThreadProvider).setState(thread(QStringLiteral("thread-4")));
        EXPECT_EQ(lane.node().id, otherRoomId) << "only a publishing lane follows";
    }
    test::drainEvents();
    EXPECT_EQ(shared(), QStringLiteral("thread-4"));
    quiesce();
}

} // namespace tolvik
