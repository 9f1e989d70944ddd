#include "models/chat/threads/thread_derivations.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/time/iso_time.h"

#include "support/record_ids.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant threadTestAt(const char* iso)
{
    return *parseIsoStrict(QString::fromLatin1(iso));
}

ChatRoom threadTestRoom(const char* id, std::optional<const char*> parent = std::nullopt,
                        std::optional<const char*> lastMessageAt = std::nullopt)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    room.type = ChatRoomType::group;
    room.createdAt = threadTestAt("2024-05-01T08:00:00Z");
    if (parent) {
        room.parentRoomId = QString::fromLatin1(*parent);
        room.sourceMessageId = QStringLiteral("src-") + room.id;
        room.threadDepth = 1;
    }
    if (lastMessageAt)
        room.lastMessageAt = threadTestAt(*lastMessageAt);
    return room;
}

} // namespace

TEST(ThreadDerivations, MapsTakeThreadsWithMessagesAndStandaloneOnesNewestFirst)
{
    ChatRoom early = threadTestRoom("t-early", "p", "2024-05-01T09:00:00Z");
    ChatRoom late = threadTestRoom("t-late", "p", "2024-05-01T10:00:00Z");
    ChatRoom unused = threadTestRoom("t-unused", "p"); // started on a message, no reply yet
    ChatRoom standalone = threadTestRoom("t-standalone", "p");
    standalone.sourceMessageId.reset();
    standalone.createdAt = threadTestAt("2024-05-01T09:30:00Z"); // sorts by its creation
    ChatRoom aside = threadTestRoom("t-aside", "p", "2024-05-01T07:00:00Z");
    aside.asideOfMessageId = QStringLiteral("m-aside");
    const QList<ChatRoom> rooms{threadTestRoom("p"), early, late, unused, standalone, aside};

    const ThreadsByParent byParent = threadsByParent(rooms);
    EXPECT_EQ(byParent.size(), 1);
    EXPECT_EQ(test::idsOf(byParent.value(QStringLiteral("p"))),
              (QStringList{"t-late", "t-standalone", "t-early", "t-aside"}));

    const RoomsByMessage bySource = threadsBySourceMessage(rooms);
    EXPECT_EQ(bySource.size(), 3);
    EXPECT_FALSE(bySource.contains(QStringLiteral("src-t-unused")));
    EXPECT_EQ(bySource.value(QStringLiteral("src-t-late")).id, QStringLiteral("t-late"));
    EXPECT_TRUE(isStandaloneThread(standalone));
    EXPECT_FALSE(isStandaloneThread(early));
    EXPECT_FALSE(isStandaloneThread(rooms.first()));

    // Two rooms naming one source message or aside message: the later one wins.
    ChatRoom again = threadTestRoom("t-again", "p", "2024-05-01T06:00:00Z");
    again.sourceMessageId = early.sourceMessageId;
    again.asideOfMessageId = QStringLiteral("m-aside");
    EXPECT_EQ(threadsBySourceMessage({early, again}).value(*early.sourceMessageId).id, QStringLiteral("t-again"));
    EXPECT_EQ(asidesByMessage({aside, again}).value(QStringLiteral("m-aside")).id, QStringLiteral("t-again"));
    EXPECT_EQ(asidesByMessage({again, aside}).value(QStringLiteral("m-aside")).id, QStringLiteral("t-aside"));
}

TEST(ThreadDerivations, TreesWalkEveryDepthOnceAndSurviveParentLoops)
{
    ChatRoom root = threadTestRoom("root");
    ChatRoom child = threadTestRoom("child", "root", "2024-05-01T09:00:00Z");
    ChatRoom grandchild = threadTestRoom("grandchild", "child", "2024-05-01T11:00:00Z");
    grandchild.threadDepth = 2; // no root id: the tree is found by walking up
    ChatRoom pending = threadTestRoom("pending-thread:m1", "child", "2024-05-01T12:00:00Z");
    pending.isPending = true;
    ChatRoom other = threadTestRoom("elsewhere", "other-root", "2024-05-01T13:00:00Z");
    const QList<ChatRoom> rooms{root, child, grandchild, pending, other, threadTestRoom("other-root")};

    EXPECT_EQ(test::idsOf(threadsUnder(rooms, QStringLiteral("root"))),
              (QStringList{"pending-thread:m1", "grandchild", "child"}));
    // From any member the tree is the root, then the members newest first; local pending rooms stay out.
    const QStringList tree{"root", "grandchild", "child"};
    EXPECT_EQ(test::idsOf(conversationTree(rooms, QStringLiteral("grandchild"))), tree);
    EXPECT_EQ(test::idsOf(conversationTree(rooms, QStringLiteral("root"))), tree);
    EXPECT_TRUE(conversationTree(rooms, QStringLiteral("unknown")).isEmpty());

    // A root id naming a known room is taken as it is.
    ChatRoom rooted = threadTestRoom("rooted", "child", "2024-05-01T08:30:00Z");
    rooted.rootRoomId = QStringLiteral("root");
    EXPECT_EQ(test::idsOf(conversationTree({root, child, rooted}, QStringLiteral("rooted"))),
              (QStringList{"root", "child", "rooted"}));

    // A loop in the parent links ends both walks without repeating a room.
    const ChatRoom a = threadTestRoom("a", "b", "2024-05-01T09:00:00Z");
    const ChatRoom b = threadTestRoom("b", "a", "2024-05-01T10:00:00Z");
    EXPECT_EQ(test::idsOf(threadsUnder({a, b}, QStringLiteral("a"))), QStringList{"b"});
    const QStringList loopTree = test::idsOf(conversationTree({a, b}, QStringLiteral("a")));
    ASSERT_FALSE(loopTree.isEmpty());
    EXPECT_EQ(QSet<QString>(loopTree.cbegin(), loopTree.cend()).size(), loopTree.size()) << loopTree.join(QLatin1Char(',')).toStdString();
}

TEST(ThreadDerivations, DescendantActivitySumsTheTreeBelowTheRoot)
{
    ChatRoom root = threadTestRoom("root");
    root.unreadCount = 100;
    ChatRoom child = threadTestRoom("child", "root");
    child.unreadCount = 2;
    child.unreadMentionCount = 1;
    ChatRoom deep = threadTestRoom("deep", "child");
    deep.rootRoomId = QStringLiteral("root");
    deep.unreadCount = 3;
    deep.unreadMentionCount = 2;
    ChatRoom stray = threadTestRoom("stray", "child"); // no root id; its parent is not the root
    stray.unreadCount = 50;
    EXPECT_EQ(descendantActivity({root, child, deep, stray}, QStringLiteral("root")), (ThreadActivity{5, 3}));
    EXPECT_EQ(descendantActivity({root}, QStringLiteral("root")), ThreadActivity{});
}

TEST(ThreadDerivations, StartingThreadsFollowsDepthTypeAndOrigin)
{
    struct Case
    {
        ChatRoomType type;
        qint64 depth;
        std::optional<const char*> externalSource;
        bool can;
    };
    const Case cases[] = {
        {ChatRoomType::group, 4, std::nullopt, true},
        {ChatRoomType::group, 5, std::nullopt, false},
        {ChatRoomType::group, 0, "whatsapp", false},
        {ChatRoomType::group, 0, "", true},
        {ChatRoomType::mail, 0, std::nullopt, false},
        {ChatRoomType::meeting, 0, std::nullopt, false},
        {ChatRoomType::embed, 0, std::nullopt, false},
        {ChatRoomType::document, 2, std::nullopt, true},
        {ChatRoomType::assistant, 0, std::nullopt, true},
    };
    for (const Case& c : cases) {
        ChatRoom room = threadTestRoom("r");
        room.type = c.type;
        room.threadDepth = c.depth;
        if (c.externalSource)
            room.externalSource = QString::fromLatin1(*c.externalSource);
        EXPECT_EQ(canStartThread(&room), c.can) << chatRoomTypeName(c.type).toStdString() << " depth " << c.depth;
    }
    EXPECT_FALSE(canStartThread(nullptr));

    const ChatRoom room = threadTestRoom("r");
    ChatMessage message;
    message.id = QStringLiteral("m1");
    EXPECT_TRUE(offersStartThread(room, message, {}));
    EXPECT_FALSE(offersStartThread(room, message, {{QStringLiteral("m1"), threadTestRoom("t", "r")}}));
}

TEST(ThreadDerivations, CreatedThreadTakesItsPreviewFromTheFirstMessageOnlyWhereMissing)
{
    ChatMessage first;
    first.id = QStringLiteral("m1");
    first.content = QStringLiteral("first reply");
    first.senderId = QStringLiteral("u1");
    first.senderName = QStringLiteral("Ann");
    first.actorKind = QStringLiteral("human");
    first.createdAt = threadTestAt("2024-05-01T10:00:00Z");

    const ChatRoom onMessage = roomForCreatedThread(threadTestRoom("t", "p"), first);
    EXPECT_EQ(onMessage.lastMessageId, QStringLiteral("m1"));
    EXPECT_EQ(onMessage.lastMessageAt, first.createdAt);
    EXPECT_EQ(onMessage.lastMessageContent, QStringLiteral("first reply"));
    EXPECT_EQ(onMessage.lastMessageSender, QStringLiteral("Ann"));
    EXPECT_EQ(onMessage.lastMessageSenderId, QStringLiteral("u1"));
    EXPECT_EQ(onMessage.lastMessageSenderKind, QStringLiteral("human"));
    EXPECT_EQ(onMessage.replyCount, 1);
    EXPECT_EQ(onMessage.replyCountAt, first.createdAt);

    ChatRoom standalone = threadTestRoom("s", "p");
    standalone.sourceMessageId.reset();
    EXPECT_EQ(roomForCreatedThread(standalone, first).replyCount, 0);

    ChatRoom withPreview = threadTestRoom("t", "p", "2024-05-01T09:00:00Z");
    withPreview.lastMessageId = QStringLiteral("m0");
    withPreview.lastMessageContent = QStringLiteral("earlier");
    withPreview.lastMessageSender = QStringLiteral("Bo");
    withPreview.lastMessageSenderId = QStringLiteral("u2");
    withPreview.lastMessageSenderKind = QStringLiteral("agent");
    withPreview.replyCount = 7;
    withPreview.replyCountAt = threadTestAt("2024-05-01T09:00:00Z");
    EXPECT_EQ(roomForCreatedThread(withPreview, first), withPreview);
}

TEST(ThreadDerivations, RightsToEditManageAndShare)
{
    ChatRoom parent = threadTestRoom("p");
    parent.createdBy = QStringLiteral("owner");
    parent.adminIds = {QStringLiteral("admin")};
    ChatRoom thread = threadTestRoom("t", "p");
    thread.createdBy = QStringLiteral("creator");
    const std::optional<QString> none;

    EXPECT_FALSE(canEditRoomIdentity(nullptr, QStringLiteral("owner")));
    EXPECT_FALSE(canEditRoomIdentity(&parent, none));
    EXPECT_TRUE(canEditRoomIdentity(&parent, QStringLiteral("owner")));
    EXPECT_TRUE(canEditRoomIdentity(&parent, QStringLiteral("admin")));
    EXPECT_FALSE(canEditRoomIdentity(&parent, QStringLiteral("member")));

    // The server's word on managing beats the admin list, never the creator.
    ChatRoom managed = parent;
    managed.viewerMayManage = false;
    EXPECT_TRUE(viewerMayManageRoom(managed, QStringLiteral("owner")));
    EXPECT_FALSE(viewerMayManageRoom(managed, QStringLiteral("admin")));
    managed.viewerMayManage = true;
    EXPECT_TRUE(viewerMayManageRoom(managed, QStringLiteral("member")));
    EXPECT_TRUE(viewerMayManageRoom(parent, QStringLiteral("admin")));
    EXPECT_FALSE(viewerMayManageRoom(parent, none));

    // Sharing: the creator of the thread or an editor of the parent, while membership is inherited.
    EXPECT_TRUE(viewerMayShareThread(thread, &parent, QStringLiteral("creator")));
    EXPECT_TRUE(viewerMayShareThread(thread, &parent, QStringLiteral("admin")));
    EXPECT_FALSE(viewerMayShareThread(thread, nullptr, QStringLiteral("admin")));
    EXPECT_FALSE(viewerMayShareThread(thread, &parent, QStringLiteral("member")));
    ChatRoom closed = thread;
    closed.inheritsMembership = false;
    EXPECT_FALSE(viewerMayShareThread(closed, &parent, QStringLiteral("creator")));
    closed.viewerMayShare = true;
    EXPECT_TRUE(viewerMayShareThread(closed, &parent, QStringLiteral("member")));
    EXPECT_FALSE(viewerMayShareThread(parent, nullptr, QStringLiteral("owner"))); // not a thread
}

TEST(ThreadDerivations, DormantRoomsAreUnusedItemRooms)
{
    ChatRoom document = threadTestRoom("d");
    document.type = ChatRoomType::document;
    EXPECT_TRUE(isDormantRoom(document));
    ChatRoom task = document;
    task.type = ChatRoomType::task;
    EXPECT_TRUE(isDormantRoom(task));
    ChatRoom used = document;
    used.lastMessageId = QStringLiteral("m1");
    EXPECT_FALSE(isDormantRoom(used));
    ChatRoom thread = document;
    thread.parentRoomId = QStringLiteral("p");
    EXPECT_FALSE(isDormantRoom(thread));
    EXPECT_FALSE(isDormantRoom(threadTestRoom("group")));
}

} // namespace tolvik
