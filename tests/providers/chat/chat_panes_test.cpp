#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatRoom panesRoom(const QString& id, std::optional<QString> parent, std::optional<QString> source,
                   std::optional<qint64> lastMessageMs, qint64 createdMs = 0)
{
    ChatRoom room;
    room.id = id;
    room.type = ChatRoomType::group;
    room.parentRoomId = parent;
    room.sourceMessageId = source;
    room.createdAt = Instant::fromMillis(1'714'557'600'000 + createdMs);
    room.updatedAt = room.createdAt;
    if (lastMessageMs)
        room.lastMessageAt = Instant::fromMillis(1'714'557'600'000 + *lastMessageMs);
    return room;
}

TEST(ChatPanes, ThreadIndexesFollowTheRoomList)
{
    StateContainer window;
    window.read(roomsNotifierProvider)
        .setRooms({panesRoom("p", std::nullopt, std::nullopt, 0), panesRoom("quiet", "p", "m1", std::nullopt),
                   panesRoom("older", "p", "m2", 100), panesRoom("newer", "p", "m3", 500),
                   panesRoom("standalone", "p", std::nullopt, std::nullopt, 300)});

    const RoomsByMessage bySource = window.read(threadsBySourceMessageProvider).state();
    EXPECT_FALSE(bySource.contains(QStringLiteral("m1"))) << "a thread without a message yet";
    EXPECT_EQ(bySource.value(QStringLiteral("m2")).id, QStringLiteral("older"));

    QStringList order;
    for (const ChatRoom& thread : window.read(threadsByParentRoomProvider).state().value(QStringLiteral("p")))
        order.append(thread.id);
    EXPECT_EQ(order, (QStringList{"newer", "standalone", "older"})) << "newest first; a standalone by creation";

    window.read(roomsNotifierProvider).removeRoomById(QStringLiteral("older"));
    EXPECT_FALSE(window.read(threadsBySourceMessageProvider).state().contains(QStringLiteral("m2")));
}

TEST(ChatPanes, AutoOpenRequestIsTakenOnce)
{
    StateContainer window;
    EXPECT_FALSE(takeAutoOpenThread(window));
    window.read(autoOpenThreadProvider).setState(panesRoom("t", "p", "m1", 0));
    const std::optional<ChatRoom> taken = takeAutoOpenThread(window);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->id, QStringLiteral("t"));
    EXPECT_FALSE(window.read(autoOpenThreadProvider).state());
    EXPECT_FALSE(takeAutoOpenThread(window));
}

TEST(ChatPanes, VisitsRailAndSignOutResetTheirHolders)
{
    StateContainer window;
    const ChatRoom node = panesRoom("t", "p", "m1", 0);
    window.read(secondaryChatNodeProvider).setState(node);
    window.read(railDraftNodeProvider).setState(node);
    window.read(threadsDirectoryOpenProvider).setState(true);
    window.read(roomLinkedColumnHiddenProvider).setState(QStringLiteral("p"));
    window.read(expandedThreadRootProvider).setState(QStringLiteral("p"));

    resetRoomPanes(window);
    EXPECT_FALSE(window.read(secondaryChatNodeProvider).state());
    EXPECT_FALSE(window.read(threadsDirectoryOpenProvider).state());
    EXPECT_FALSE(window.read(roomLinkedColumnHiddenProvider).state());
    EXPECT_TRUE(window.read(railDraftNodeProvider).state()) << "a visit leaves the rail alone";
    EXPECT_TRUE(window.read(expandedThreadRootProvider).state());

    summonChatRail(window);
    EXPECT_TRUE(window.read(chatRailSummonedProvider).state());
    dismissChatRail(window);
    EXPECT_FALSE(window.read(chatRailSummonedProvider).state());

    window.read(secondaryChatNodeProvider).setState(node);
    clearPanesForSignOut(window);
    EXPECT_FALSE(window.read(secondaryChatNodeProvider).state());
    EXPECT_FALSE(window.read(railDraftNodeProvider).state());
}

} // namespace
} // namespace tolvik
