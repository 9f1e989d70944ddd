#include "providers/chat/composer/composer_reply_target.h"

#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/state/state_container.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatRoom replyTargetRoom(const QString& id, ChatRoomType type = ChatRoomType::group, int depth = 0)
{
    ChatRoom room;
    room.id = id;
    room.type = type;
    room.threadDepth = depth;
    room.createdAt = Instant::fromMillis(1'714'557'600'000);
    room.updatedAt = room.createdAt;
    return room;
}

ChatMessage replyTargetMessage(const QString& id, const QString& audience = QStringLiteral("internal"))
{
    ChatMessage message;
    message.id = id;
    message.roomId = QStringLiteral("r1");
    message.senderName = QStringLiteral("Ann");
    message.content = QStringLiteral("hello");
    message.audience = audience;
    return message;
}

TEST(ComposerReplyTarget, ToggleOfferedByRoomDepthSourceAndExistingThread)
{
    StateContainer window;
    ComposerReplyTarget target(window);
    EXPECT_FALSE(target.offersStartThreadIn(replyTargetRoom(QStringLiteral("r1")))) << "nothing answered yet";
    target.setReplyingTo(replyTargetMessage(QStringLiteral("m1")));

    struct Case
    {
        const char* what;
        ChatRoom room;
        bool offered;
    };
    ChatRoom bridged = replyTargetRoom(QStringLiteral("r1"));
    bridged.externalSource = QStringLiteral("whatsapp");
    ChatRoom pending = replyTargetRoom(QStringLiteral("r1"));
    pending.isPending = true;
    const QList<Case> cases{
        {"group", replyTargetRoom(QStringLiteral("r1")), true},
        {"thread at depth 4", replyTargetRoom(QStringLiteral("t4"), ChatRoomType::group, 4), true},
        {"thread at depth 5", replyTargetRoom(QStringLiteral("t5"), ChatRoomType::group, 5), false},
        {"external source", bridged, false},
        {"pending room", pending, false},
        {"mail room", replyTargetRoom(QStringLiteral("r1"), ChatRoomType::mail), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(target.offersStartThreadIn(c.room), c.offered) << c.what;
        EXPECT_EQ(target.startThreadToggleIn(c.room).has_value(), c.offered) << c.what;
    }

    // A thread coming into existence for the message takes the toggle and the source away.
    const ChatRoom room = replyTargetRoom(QStringLiteral("r1"));
    target.setStartThreadMode(true);
    ASSERT_TRUE(target.threadSourceIn(room).has_value());
    int changes = 0;
    QObject::connect(&target, &ComposerReplyTarget::changed, [&changes] { ++changes; });
    ChatRoom thread = replyTargetRoom(QStringLiteral("t1"));
    thread.parentRoomId = QStringLiteral("r1");
    thread.sourceMessageId = QStringLiteral("m1");
    thread.lastMessageAt = Instant::fromMillis(1'714'557'700'000);
    window.read(roomsNotifierProvider).setRooms({room, thread});
    EXPECT_GE(changes, 1);
    EXPECT_FALSE(target.offersStartThreadIn(room));
    EXPECT_FALSE(target.threadSourceIn(room).has_value());
}

TEST(ComposerReplyTarget, ModeAndPrivacyFollowTheTarget)
{
    StateContainer window;
    ComposerReplyTarget target(window);
    const ChatRoom room = replyTargetRoom(QStringLiteral("r1"));

    target.setReplyingTo(replyTargetMessage(QStringLiteral("m1")));
    EXPECT_FALSE(target.threadSourceIn(room).has_value()) << "a reply stays a reply until the mode is on";
    target.setStartThreadMode(true);
    EXPECT_EQ(target.threadSourceIn(room)->id, QStringLiteral("m1"));
    EXPECT_FALSE(target.startThreadPrivate());

    // Private, once chosen, survives switching the mode off and on for the same target.
    target.setStartThreadPrivate(true);
    target.setStartThreadMode(false);
    target.setStartThreadMode(true);
    EXPECT_TRUE(target.startThreadPrivate());

    // A new target starts with both off; a private one turns private on with the mode.
    target.setReplyingTo(replyTargetMessage(QStringLiteral("m2"), QStringLiteral("private")));
    EXPECT_FALSE(target.startThreadMode());
    EXPECT_FALSE(target.startThreadPrivate());
    target.setStartThreadMode(true);
    EXPECT_TRUE(target.startThreadPrivate());
    const std::optional<StartThreadToggleModel> toggle = target.startThreadToggleIn(room);
    ASSERT_TRUE(toggle.has_value());
    EXPECT_TRUE(toggle->sourceIsPrivate);
    EXPECT_TRUE(static_cast<bool>(toggle->setPrivate));
    EXPECT_FALSE(toggle->nested);

    // Embed rooms take no threads, so they never get the toggle; a thread room says it nests.
    ChatRoom embed = replyTargetRoom(QStringLiteral("r1"), ChatRoomType::embed);
    EXPECT_FALSE(target.startThreadToggleIn(embed).has_value());
    ChatRoom nested = replyTargetRoom(QStringLiteral("t1"), ChatRoomType::group, 1);
    nested.parentRoomId = QStringLiteral("r1");
    const std::optional<StartThreadToggleModel> nestedToggle = target.startThreadToggleIn(nested);
    ASSERT_TRUE(nestedToggle.has_value());
    EXPECT_TRUE(nestedToggle->nested);

    target.setReplyingTo(std::nullopt);
    EXPECT_FALSE(target.replyTarget().has_value());
    EXPECT_FALSE(target.startThreadMode());
}

TEST(ComposerReplyTarget, BeginThreadRequestReplacesTheTargetAndIsCleared)
{
    StateContainer window;
    ComposerReplyTarget target(window);
    target.setReplyingTo(replyTargetMessage(QStringLiteral("m1")));

    // A request put before the screen listened is taken when it starts listening.
    window.read(beginThreadRequestProvider(QStringLiteral("r1"))).setState(replyTargetMessage(QStringLiteral("m2")));
    target.listenForThreadStarts(QStringLiteral("r1"));
    EXPECT_EQ(target.replyTarget()->id, QStringLiteral("m2"));
    EXPECT_TRUE(target.startThreadMode());
    EXPECT_FALSE(window.read(beginThreadRequestProvider(QStringLiteral("r1"))).state().has_value());

    // One for another room is left for that room.
    window.read(beginThreadRequestProvider(QStringLiteral("r2"))).setState(replyTargetMessage(QStringLiteral("m3")));
    EXPECT_EQ(target.replyTarget()->id, QStringLiteral("m2"));
    EXPECT_TRUE(window.read(beginThreadRequestProvider(QStringLiteral("r2"))).state().has_value());

    target.setReplyingTo(replyTargetMessage(QStringLiteral("m4")));
    window.read(beginThreadRequestProvider(QStringLiteral("r1"))).setState(replyTargetMessage(QStringLiteral("m5")));
    EXPECT_EQ(target.replyTarget()->id, QStringLiteral("m5"));
    EXPECT_TRUE(target.startThreadMode());
}

} // namespace
} // namespace tolvik
