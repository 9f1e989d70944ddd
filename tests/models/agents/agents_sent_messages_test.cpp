#include "models/agents/sent_message_window.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/thread_auto_open.h"

#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(SentMessageWindowTest, SendsAreRememberedForTheWindowOnly)
{
    test::FakeClock clock;
    SentMessageWindow window(60000);
    window.record(QStringLiteral("m1"));
    clock.advanceMs(30000);
    window.record(QStringLiteral("m2"));
    EXPECT_EQ(window.current(), (QSet<QString>{QStringLiteral("m1"), QStringLiteral("m2")}));
    clock.advanceMs(30001);
    EXPECT_EQ(window.current(), QSet<QString>{QStringLiteral("m2")});
    clock.advanceMs(30000);
    EXPECT_TRUE(window.current().isEmpty());
}

TEST(SentMessageWindowTest, RecordingAgainMovesTheSendForward)
{
    test::FakeClock clock;
    SentMessageWindow window;
    window.record(QStringLiteral("m1"));
    window.record(QStringLiteral("m2"));
    clock.advanceMs(50'000);
    window.record(QStringLiteral("m1"));
    clock.advanceMs(11'000); // m2 was sent 61 s ago
    EXPECT_EQ(window.current(), QSet<QString>{QStringLiteral("m1")});
    clock.advanceMs(50'000);
    EXPECT_TRUE(window.current().isEmpty());
}

ChatRoom autoOpenThread(const QString& id, const QString& parent, const QString& source)
{
    ChatRoom room;
    room.id = id;
    room.parentRoomId = parent;
    room.sourceMessageId = source;
    return room;
}

TEST(ThreadAutoOpenTest, TheFirstFreshThreadUnderTheOpenRoomFromARecentSendIsChosen)
{
    const QString open = QStringLiteral("room");
    const QList<ChatRoom> rooms{autoOpenThread("t-other-room", "elsewhere", "m1"),
                                autoOpenThread("t-old-send", "room", "m-old"),
                                autoOpenThread("t-opened", "room", "m1"), autoOpenThread("t-shown", "room", "m1"),
                                autoOpenThread("t-fresh", "room", "m1"), autoOpenThread("t-later", "room", "m1")};
    const QSet<QString> sent{QStringLiteral("m1")};
    const QSet<QString> opened{QStringLiteral("t-opened")};

    const auto chosen = threadToAutoOpen(open, QStringLiteral("t-shown"), opened, rooms, sent);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->id, QStringLiteral("t-fresh"));
    EXPECT_FALSE(threadToAutoOpen(std::nullopt, std::nullopt, {}, rooms, sent).has_value());
    EXPECT_FALSE(threadToAutoOpen(open, std::nullopt, {}, rooms, {}).has_value());
}

} // namespace
} // namespace tolvik
