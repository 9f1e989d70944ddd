#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/room_posting.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatParticipant postingTestPerson(const char* id, const char* level)
{
    ChatParticipant person;
    person.id = QString::fromLatin1(id);
    person.accessLevel = QString::fromLatin1(level);
    return person;
}

TEST(RoomPosting, ComposerBlockedTextTakesTheFirstReasonThatApplies)
{
    const QString left = QStringLiteral("You're no longer a member of this group.");
    const QString blockedBy = QStringLiteral("This person is not accepting messages from you");
    const QString blocks = QStringLiteral("You blocked this person. Unblock them to send a message.");
    const QString viewOnly = QStringLiteral("You can read this conversation but not reply.");
    struct Case
    {
        bool left, blockedByPeer, blocksPeer;
        std::optional<QString> freshReason, postBlocked, expected;
    };
    const Case cases[] = {
        {true, true, true, blocks, viewOnly, left},
        {false, true, true, std::nullopt, viewOnly, blockedBy},
        {false, false, true, std::nullopt, viewOnly, blocks},
        {false, false, false, blockedBy, viewOnly, blockedBy},
        {false, false, false, std::nullopt, viewOnly, viewOnly},
        {false, false, false, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        ChatRoom room;
        room.id = QStringLiteral("r");
        if (c.left)
            room.leftAt = Instant::fromSeconds(1);
        room.viewerBlockedByPeer = c.blockedByPeer;
        room.viewerBlocksPeer = c.blocksPeer;
        EXPECT_EQ(composerBlockedText(room, c.freshReason, c.postBlocked), c.expected);
    }
}

TEST(RoomPosting, ThreadRosterDecidesBeforeTheParents)
{
    const QList<ChatParticipant> parentViewOnly = {postingTestPerson("me", "view")};
    const QList<ChatParticipant> threadPosting = {postingTestPerson("me", "participate")};
    const QList<ChatParticipant> threadViewOnly = {postingTestPerson("me", "view")};
    const std::optional<QString> me = QStringLiteral("me");
    const QString viewOnly = QStringLiteral("You can read this conversation but not reply.");

    EXPECT_FALSE(threadPostBlockedReason(true, false, parentViewOnly, threadPosting, me));
    EXPECT_EQ(threadPostBlockedReason(false, false, {}, threadViewOnly, me), viewOnly);
    EXPECT_EQ(threadPostBlockedReason(true, false, parentViewOnly, {}, me), viewOnly) << "inherits the parent's";
    EXPECT_EQ(threadPostBlockedReason(false, true, parentViewOnly, {}, me), viewOnly) << "pending threads inherit";
    EXPECT_FALSE(threadPostBlockedReason(false, false, parentViewOnly, {}, me)) << "not on its own roster";
    EXPECT_FALSE(threadPostBlockedReason(true, false, parentViewOnly, {}, std::nullopt));
}

} // namespace
} // namespace tolvik
