#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/pending_rooms.h"

#include "models/chat/rooms/room_posting.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

ChatRoom pendingRoomsParent(const QString& id, std::optional<QString> parent = std::nullopt,
                            std::optional<QString> root = std::nullopt, qint64 depth = 0)
{
    ChatRoom room;
    room.id = id;
    room.type = ChatRoomType::group;
    room.teamId = QStringLiteral("team-1");
    room.participantIds = {QStringLiteral("ada"), QStringLiteral("bob")};
    room.adminIds = {QStringLiteral("ada")};
    room.unreadCount = 4;
    room.parentRoomId = std::move(parent);
    room.rootRoomId = std::move(root);
    room.threadDepth = depth;
    return room;
}

ChatMessage pendingRoomsSource(const QString& audience = QStringLiteral("internal"))
{
    ChatMessage source;
    source.id = QStringLiteral("m-1");
    source.content = QStringLiteral("Ship the build on Friday?");
    source.audience = audience;
    return source;
}

ChatParticipant pendingRoomsPerson(const QString& id, const char* kind = "human", const char* level = "participate")
{
    ChatParticipant person;
    person.id = id;
    person.actorKind = QString::fromLatin1(kind);
    person.accessLevel = QString::fromLatin1(level);
    return person;
}

} // namespace

TEST(PendingRooms, ThreadFromAMessageTakesTheParentsPlaceAndTheSourcesTitle)
{
    const Instant now = Instant::fromMicros(1767607200000000);
    const ChatRoom parent = pendingRoomsParent(QStringLiteral("room-1"));
    const ChatRoom thread = buildPendingThreadRoom(QStringLiteral("ada"), parent, false, pendingRoomsSource(), now);
    EXPECT_EQ(thread.id, QStringLiteral("pending-thread:m-1"));
    EXPECT_EQ(thread.name, QStringLiteral("Ship the build on Friday?"));
    EXPECT_EQ(thread.type, ChatRoomType::group);
    EXPECT_TRUE(thread.isPending);
    EXPECT_TRUE(thread.isPrivate);
    EXPECT_EQ(thread.participantIds, parent.participantIds);
    EXPECT_TRUE(thread.adminIds.isEmpty());
    EXPECT_EQ(thread.unreadCount, 0);
    EXPECT_EQ(thread.teamId, parent.teamId);
    EXPECT_EQ(thread.createdBy, QStringLiteral("ada"));
    EXPECT_EQ(thread.createdAt, now);
    EXPECT_EQ(thread.parentRoomId, QStringLiteral("room-1"));
    EXPECT_EQ(thread.rootRoomId, QStringLiteral("room-1"));
    EXPECT_EQ(thread.sourceMessageId, QStringLiteral("m-1"));
    EXPECT_EQ(thread.threadDepth, 1);
    EXPECT_TRUE(thread.inheritsMembership);
    // The same message always gives the same thread id.
    EXPECT_EQ(buildPendingThreadRoom(QStringLiteral("bob"), parent, true, pendingRoomsSource(),
                                     Instant::fromMicros(1))
                  .id,
              thread.id);
}

TEST(PendingRooms, MembershipDepthAndRootFollowTheParentAndTheChoice)
{
    const Instant now = Instant::fromMicros(1767607200000000);
    const ChatRoom top = pendingRoomsParent(QStringLiteral("room-1"));
    const ChatRoom nested = pendingRoomsParent(QStringLiteral("thread-1"), QStringLiteral("room-1"),
                                               QStringLiteral("room-1"), 1);
    // A private source message keeps the thread closed even when no privacy was asked for.
    EXPECT_FALSE(buildPendingThreadRoom(QStringLiteral("ada"), top, false, pendingRoomsSource(QStringLiteral("private")), now)
                     .inheritsMembership);
    EXPECT_FALSE(buildPendingThreadRoom(QStringLiteral("ada"), top, true, pendingRoomsSource(), now).inheritsMembership);

    const ChatRoom under = buildPendingThreadRoom(QStringLiteral("ada"), nested, false, pendingRoomsSource(), now);
    EXPECT_EQ(under.threadDepth, 2);
    EXPECT_EQ(under.rootRoomId, QStringLiteral("room-1"));
    EXPECT_EQ(under.parentRoomId, QStringLiteral("thread-1"));

    const ChatRoom standalone = buildPendingStandaloneThreadRoom(QStringLiteral("ada"), nested, false, now);
    EXPECT_EQ(standalone.id, QStringLiteral("pending-standalone:1767607200000000"));
    EXPECT_EQ(standalone.name, QStringLiteral("New conversation"));
    EXPECT_FALSE(standalone.sourceMessageId.has_value());
    EXPECT_TRUE(standalone.inheritsMembership);
    EXPECT_EQ(standalone.threadDepth, 2);
    EXPECT_FALSE(buildPendingStandaloneThreadRoom(QStringLiteral("ada"), top, true, now).inheritsMembership);
    // Two standalone threads made at different times never share an id.
    EXPECT_NE(buildPendingStandaloneThreadRoom(QStringLiteral("ada"), top, false, Instant::fromMicros(2)).id,
              buildPendingStandaloneThreadRoom(QStringLiteral("ada"), top, false, Instant::fromMicros(3)).id);
}

TEST(PendingRooms, SoleHumanCountsAgentsAsNobody)
{
    const QString me = QStringLiteral("me");
    const QList<ChatParticipant> withAgents{pendingRoomsPerson(me), pendingRoomsPerson(QStringLiteral("a1"), "agent"),
                                            pendingRoomsPerson(QStringLiteral("a2"), "agent")};
    EXPECT_EQ(viewerIsSoleHumanInThread(withAgents, me), std::optional<bool>(true));
    QList<ChatParticipant> withBob = withAgents;
    withBob.append(pendingRoomsPerson(QStringLiteral("bob")));
    EXPECT_EQ(viewerIsSoleHumanInThread(withBob, me), std::optional<bool>(false));
    EXPECT_EQ(viewerIsSoleHumanInThread(withAgents, QStringLiteral("stranger")), std::nullopt);
    EXPECT_EQ(viewerIsSoleHumanInThread(withAgents, std::nullopt), std::nullopt);
}

TEST(PendingRooms, PostBlockedReasonComesFromTheParentOnlyForInheritingOrPendingThreads)
{
    const QString me = QStringLiteral("me");
    const QList<ChatParticipant> parent{pendingRoomsPerson(me, "human", "view"), pendingRoomsPerson(QStringLiteral("bob"))};
    const QList<ChatParticipant> thread{pendingRoomsPerson(QStringLiteral("bob"))};
    const QString blocked = QStringLiteral("You can read this conversation but not reply.");
    EXPECT_EQ(threadPostBlockedReason(false, false, parent, thread, me), std::nullopt);
    EXPECT_EQ(threadPostBlockedReason(true, false, parent, thread, me), blocked);
    EXPECT_EQ(threadPostBlockedReason(false, true, parent, thread, me), blocked);
    // On the thread's own roster the thread decides.
    const QList<ChatParticipant> joined{pendingRoomsPerson(me), pendingRoomsPerson(QStringLiteral("bob"))};
    EXPECT_EQ(threadPostBlockedReason(true, true, parent, joined, me), std::nullopt);
}

TEST(PendingRooms, QuotedMessagesAndAgentTurnsLookInTheRightRoom)
{
    const ChatRoom top = pendingRoomsParent(QStringLiteral("room-1"));
    const ChatRoom nested = pendingRoomsParent(QStringLiteral("thread-1"), QStringLiteral("room-1"),
                                               QStringLiteral("room-1"), 1);
    const ChatRoom underNested = pendingRoomsParent(QStringLiteral("thread-2"), QStringLiteral("thread-1"),
                                                    QStringLiteral("room-1"), 2);
    EXPECT_EQ(anchorJumpRoomId(underNested, nested), QStringLiteral("thread-1"));
    EXPECT_EQ(anchorJumpRoomId(nested, top), QStringLiteral("room-1"));
    EXPECT_EQ(anchorJumpRoomId(underNested, std::nullopt), QStringLiteral("room-1"));
    EXPECT_EQ(anchorJumpRoomId(top, std::nullopt), std::nullopt);

    const Instant now = Instant::fromMicros(5);
    const ChatRoom inheriting = buildPendingThreadRoom(QStringLiteral("ada"), nested, false, pendingRoomsSource(), now);
    EXPECT_EQ(agentTurnsRoomId(inheriting), QStringLiteral("room-1"));
    const ChatRoom closed = buildPendingThreadRoom(QStringLiteral("ada"), nested, true, pendingRoomsSource(), now);
    EXPECT_EQ(agentTurnsRoomId(closed), closed.id);
    EXPECT_EQ(agentTurnsRoomId(nested), QStringLiteral("thread-1"));
}

TEST(PendingRooms, SendFailureReactsOnlyWhileOnScreen)
{
    const std::exception_ptr error = std::make_exception_ptr(std::runtime_error("refused"));
    QStringList calls;
    auto mark = [&](const std::exception_ptr&) { calls.append(QStringLiteral("mark")); };
    auto report = [&](const std::exception_ptr&) { calls.append(QStringLiteral("report")); };
    handleThreadSendFailure(error, false, mark, report);
    EXPECT_TRUE(calls.isEmpty());
    handleThreadSendFailure(error, true, mark, report);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("mark"), QStringLiteral("report")}));
}

} // namespace tolvik
