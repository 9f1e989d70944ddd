#include "models/chat/rooms/chat_audience.h"
#include "models/chat/messages/chat_message.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatParticipant participantNamed(const char* id, const char* kind = nullptr, const char* membership = "internal",
                                 const char* access = "participate")
{
    ChatParticipant p;
    p.id = QString::fromLatin1(id);
    if (kind)
        p.actorKind = QString::fromLatin1(kind);
    p.membershipClass = QString::fromLatin1(membership);
    p.accessLevel = QString::fromLatin1(access);
    return p;
}

ChatMessage audienceMessage(const char* sender, const char* audience = "internal")
{
    ChatMessage m;
    m.id = QStringLiteral("m");
    m.senderId = QString::fromLatin1(sender);
    m.audience = QString::fromLatin1(audience);
    return m;
}

QStringList participantIds(const QList<ChatParticipant>& participants)
{
    QStringList ids;
    for (const auto& p : participants)
        ids.append(p.id);
    return ids;
}

} // namespace

TEST(ChatParticipant, ViewersStanding)
{
    const QList<ChatParticipant> members = {participantNamed("a"), participantNamed("g", nullptr, "external"),
                                            participantNamed("v", nullptr, "guest", "view")};
    EXPECT_TRUE(viewerIsInternalMember(members, QStringLiteral("a")));
    EXPECT_TRUE(viewerIsInternalMember(members, QStringLiteral("v")));
    EXPECT_FALSE(viewerIsInternalMember(members, QStringLiteral("g")));
    EXPECT_FALSE(viewerIsInternalMember(members, QStringLiteral("zz")));
    EXPECT_FALSE(viewerIsInternalMember(members, QString()));

    EXPECT_EQ(viewerPostBlockedReason(members, QStringLiteral("v")),
              QStringLiteral("You can read this conversation but not reply."));
    EXPECT_EQ(viewerPostBlockedReason(members, QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(viewerPostBlockedReason(members, std::nullopt), std::nullopt);
    EXPECT_TRUE(members[0].canPost());
    EXPECT_TRUE(members[1].isExternalMember());
}

TEST(ChatParticipant, MentionableAndOtherPeople)
{
    const QList<ChatParticipant> members = {participantNamed("me"), participantNamed("p"),
                                            participantNamed("bot", "agent")};
    EXPECT_EQ(participantIds(mentionableParticipants(QStringLiteral("me"), true, members)), QStringList({"bot"}));
    EXPECT_EQ(participantIds(mentionableParticipants(QStringLiteral("me"), false, members)),
              QStringList({"p", "bot"}));
    EXPECT_EQ(participantIds(otherPeople(members, QStringLiteral("me"))), QStringList({"p"}));
    EXPECT_TRUE(otherPeople(members, std::nullopt).isEmpty());

    const ChatParticipant renamed = members[1].copyWith({.name = QStringLiteral("Pat"), .accessLevel = std::nullopt});
    EXPECT_EQ(renamed.name, QStringLiteral("Pat"));
    EXPECT_EQ(renamed.accessLevel, QStringLiteral("participate"));
}

TEST(ChatAudience, ChosenThenReplyAudience)
{
    const ChatMessage fromA = audienceMessage("a");
    EXPECT_EQ(inChosenAudience(fromA, QStringList({"b", "a", "c"})).privateTo, QStringList({"a", "b", "c"}));
    EXPECT_EQ(inChosenAudience(fromA, QStringList({"a"})).privateTo, QStringList({"a"}));
    const ChatMessage alone = inChosenAudience(fromA, QStringList());
    EXPECT_EQ(alone.audience, QStringLiteral("private"));
    EXPECT_EQ(alone.privateTo, QStringList({"a"}));
    EXPECT_EQ(inChosenAudience(fromA, QStringList({"b"}), QStringLiteral("external")).audience,
              QStringLiteral("private"));
    EXPECT_EQ(inChosenAudience(fromA, std::nullopt, QStringLiteral("external")).audience, QStringLiteral("external"));
    EXPECT_EQ(inChosenAudience(fromA, std::nullopt), fromA);

    ChatMessage privateOne = audienceMessage("b", "private");
    privateOne.privateTo = QStringList({"a", "b"});
    const ChatMessage reply = inReplyAudience(fromA, privateOne);
    EXPECT_EQ(reply.audience, QStringLiteral("private"));
    EXPECT_EQ(reply.privateTo, QStringList({"a", "b"}));
    EXPECT_EQ(inReplyAudience(fromA, audienceMessage("b", "external")), fromA);
    EXPECT_EQ(inReplyAudience(fromA, std::nullopt), fromA);

    EXPECT_EQ(audienceMessage("a", "internal").chosenSendAudience(), std::nullopt);
    EXPECT_EQ(audienceMessage("a", "team").chosenSendAudience(), std::nullopt);
    EXPECT_TRUE(audienceMessage("a", "team").isInternalAudience());
    EXPECT_EQ(reply.chosenSendAudience(), QStringLiteral("private"));
    EXPECT_TRUE(reply.isPrivateAudience());
}

} // namespace tolvik
