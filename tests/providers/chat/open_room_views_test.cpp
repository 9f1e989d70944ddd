#include "providers/chat/rooms/open_room_views.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/state/state_container.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMessage viewsMessage(const QString& id, const QString& roomId, qint64 createdMs = 0)
{
    ChatMessage m;
    m.id = id;
    m.roomId = roomId;
    m.senderId = QStringLiteral("bob");
    m.senderName = QStringLiteral("Bob");
    m.createdAt = Instant::fromMillis(1'714'557'600'000 + createdMs);
    return m;
}

ChatMessage viewsPinned(const QString& id, std::optional<qint64> pinnedMs, bool deleted = false)
{
    ChatMessage m = viewsMessage(id, QStringLiteral("r"));
    m.isPinned = true;
    if (pinnedMs)
        m.pinnedAt = Instant::fromMillis(*pinnedMs);
    m.isDeleted = deleted;
    return m;
}

QStringList viewsIds(const QList<ChatMessage>& messages)
{
    QStringList ids;
    for (const ChatMessage& m : messages)
        ids.append(m.id);
    return ids;
}

TEST(OpenRoomViews, TranscriptKeepsTheRoomsShownMessagesInOrder)
{
    ChatMessage deleted = viewsMessage("gone", "r");
    deleted.isDeleted = true;
    const QList<ChatMessage> list{viewsMessage("a", "r"), viewsMessage("b", "other"), deleted, viewsMessage("hidden", "r"),
                                  viewsMessage("c", "r")};
    EXPECT_EQ(viewsIds(transcriptMessages(list, {"hidden"}, QStringLiteral("r"))), (QStringList{"a", "c"}));
    EXPECT_EQ(viewsIds(transcriptMessages(list, {"hidden"})), (QStringList{"a", "b", "c"}));
}

// Wherever the first left-out row stands, the rows before and after it keep their order; a list
// nothing is left out of comes back as the same shared list (readers compare lists by identity).
TEST(OpenRoomViews, TranscriptLeavesOutRowsAnywhereAndSharesAWholeList)
{
    const auto gone = [](const QString& id) {
        ChatMessage m = viewsMessage(id, "r");
        m.isDeleted = true;
        return m;
    };
    const QList<ChatMessage> whole{viewsMessage("a", "r"), viewsMessage("b", "r"), viewsMessage("c", "r")};
    const QList<ChatMessage> shared = transcriptMessages(whole, {"nowhere"}, QStringLiteral("r"));
    EXPECT_EQ(shared.constData(), whole.constData());
    EXPECT_EQ(viewsIds(shared), (QStringList{"a", "b", "c"}));

    struct Case
    {
        QList<ChatMessage> rows;
        QStringList shown;
    };
    const QList<Case> cases{
        {{gone("x"), viewsMessage("a", "r"), viewsMessage("b", "r")}, {"a", "b"}},
        {{viewsMessage("a", "r"), viewsMessage("h", "r"), viewsMessage("b", "r"), gone("y")}, {"a", "b"}},
        {{viewsMessage("a", "r"), viewsMessage("b", "r"), viewsMessage("o", "other")}, {"a", "b"}},
        {{gone("x"), viewsMessage("h", "r")}, {}},
    };
    for (const Case& c : cases) {
        const QList<ChatMessage> shown = transcriptMessages(c.rows, {"h"}, QStringLiteral("r"));
        EXPECT_EQ(viewsIds(shown), c.shown) << viewsIds(c.rows).join(u',').toStdString();
        EXPECT_NE(shown.constData(), c.rows.constData());
    }
}

TEST(OpenRoomViews, PinnedListsTheThreeMostRecentlyPinned)
{
    const QList<ChatMessage> four{viewsPinned("p1", 1000), viewsPinned("p2", 4000), viewsPinned("p3", 3000),
                                  viewsPinned("p4", 2000)};
    EXPECT_EQ(viewsIds(pinnedMessagesOf(four, "r")), (QStringList{"p2", "p3", "p4"}));

    // Without a pin time last; deleted, unpinned and other rooms' never; three stay whole.
    ChatMessage unpinned = viewsMessage("u", "r");
    ChatMessage otherRoom = viewsPinned("o", 9000);
    otherRoom.roomId = QStringLiteral("other");
    const QList<ChatMessage> mixed{viewsPinned("none", std::nullopt), viewsPinned("del", 9000, true), unpinned,
                                   otherRoom, viewsPinned("old", 1000), viewsPinned("new", 5000)};
    EXPECT_EQ(viewsIds(pinnedMessagesOf(mixed, "r")), (QStringList{"new", "old", "none"}));
    EXPECT_TRUE(pinnedMessagesOf(mixed, "nowhere").isEmpty());
}

TEST(OpenRoomViews, MediaIndexPagesThroughImagesAndVideosOldestFirst)
{
    auto media = [](const QString& id, MessageType type, qint64 createdMs, std::optional<QString> url,
                    const QString& content) {
        ChatMessage m = viewsMessage(id, "r", createdMs);
        m.messageType = type;
        m.fileUrl = url;
        m.content = content;
        return m;
    };
    ChatMessage mine = media("mine", MessageType::image, 300, QStringLiteral("https://x/3"), QStringLiteral("look"));
    mine.senderId = QStringLiteral("me");
    ChatMessage deleted = media("del", MessageType::image, 50, QStringLiteral("https://x/d"), QString());
    deleted.isDeleted = true;
    const QList<ChatMessage> list{
        mine,
        media("video", MessageType::video, 200, QStringLiteral("https://x/2"), QStringLiteral("🎥 Video")),
        media("image", MessageType::image, 100, QStringLiteral("https://x/1"), QStringLiteral("📷 Image")),
        media("nourl", MessageType::image, 10, std::nullopt, QString()),
        media("emptyurl", MessageType::image, 10, QString(), QString()),
        media("file", MessageType::file, 10, QStringLiteral("https://x/f"), QString()),
        deleted,
    };

    const ChatMediaIndex index = buildMediaIndex(list, "room", "video", QStringLiteral("me"));
    ASSERT_EQ(index.items.size(), 3);
    EXPECT_EQ(index.items[0].messageId, QStringLiteral("image"));
    EXPECT_EQ(index.items[1].messageId, QStringLiteral("video"));
    EXPECT_EQ(index.items[2].messageId, QStringLiteral("mine"));
    EXPECT_EQ(index.initialIndex, 1);
    EXPECT_EQ(index.items[1].type, ChatMediaType::video);
    EXPECT_EQ(index.items[0].roomId, QStringLiteral("room"));
    EXPECT_FALSE(index.items[0].caption) << "placeholder texts are no caption";
    EXPECT_FALSE(index.items[1].caption);
    EXPECT_EQ(index.items[2].caption, QStringLiteral("look"));
    EXPECT_TRUE(index.items[2].isMine);
    EXPECT_FALSE(index.items[0].isMine);
    EXPECT_EQ(index.items[0].senderName, QStringLiteral("Bob"));

    EXPECT_EQ(buildMediaIndex(list, "room", "unknown").initialIndex, 0);
    EXPECT_FALSE(buildMediaIndex(list, "room", "mine").items[2].isMine) << "no viewer given";
}

TEST(OpenRoomViews, OpenRoomViewsFollowTheOpenRoomOnly)
{
    StateContainer window;
    ChatRoom open;
    open.id = QStringLiteral("r");
    StateContainer screen(window, {selectedChatProvider.overrideWithValue(open), openRoomIdProvider.inScope(),
                                   chatMessagesProvider.inScope(), pinnedMessagesProvider.inScope()});
    ChatMessage hidden = viewsPinned("hidden", 5000);
    window.read(messagesNotifierProvider)
        .setActiveMessages({viewsPinned("p1", 1000), viewsMessage("elsewhere", "other"), hidden});
    window.read(messagesNotifierProvider).markDeletedForMe(QStringLiteral("hidden"));

    EXPECT_EQ(viewsIds(screen.read(chatMessagesProvider).state().items), QStringList{"p1"});
    EXPECT_EQ(viewsIds(screen.read(pinnedMessagesProvider(QStringLiteral("r"))).state().items), QStringList{"p1"});
    EXPECT_TRUE(screen.read(pinnedMessagesProvider(QStringLiteral("other"))).state().items.isEmpty());
}

TEST(OpenRoomViews, SyncedFlagAndRostersFromTheChatState)
{
    ChatState state;
    EXPECT_TRUE(isChatSynced(state)) << "no room open";
    ChatRoom open;
    open.id = QStringLiteral("r");
    state.selectedChat = open;
    EXPECT_FALSE(isChatSynced(state));
    state.initialSyncCompletedChatIds.insert(QStringLiteral("r"));
    EXPECT_TRUE(isChatSynced(state));

    ChatParticipant ann;
    ann.id = QStringLiteral("ann");
    ChatParticipant draftee;
    draftee.id = QStringLiteral("draftee");
    const QString draftId = QStringLiteral("pending-room:d");
    state.participantsByChatId = {{QStringLiteral("r"), {ann}}, {draftId, {ann}}};
    EXPECT_EQ(roomRosterOf(state, QStringLiteral("r")), QList<ChatParticipant>{ann});
    EXPECT_EQ(roomRosterOf(state, draftId, {draftee}), QList<ChatParticipant>{draftee});
    EXPECT_TRUE(roomRosterOf(state, QStringLiteral("unknown")).isEmpty());
}

} // namespace
} // namespace tolvik
