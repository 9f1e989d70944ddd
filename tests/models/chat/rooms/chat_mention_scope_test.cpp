#include "models/chat/rooms/chat_room.h"
#include "models/chat/composer/draft_seat_mentions.h"
#include "models/chat/composer/mention_scope.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatParticipant mentionScopePerson(const QString& id, const QString& name, const QString& membership = QStringLiteral("internal"))
{
    ChatParticipant person;
    person.id = id;
    person.name = name;
    person.membershipClass = membership;
    return person;
}

ChatRoom mentionScopeRoom(ChatRoomType type)
{
    ChatRoom room;
    room.id = QStringLiteral("r1");
    room.type = type;
    return room;
}

} // namespace

TEST(MentionScope, NonMemberMentionsOnlyInTopLevelWorkRoomsForAnInternalMember)
{
    const QList<ChatParticipant> members = {mentionScopePerson(QStringLiteral("me"), QStringLiteral("Me")),
                                            mentionScopePerson(QStringLiteral("guest"), QStringLiteral("G"),
                                                               QStringLiteral("external"))};
    const std::optional<QString> me = QStringLiteral("me");

    ChatRoom group = mentionScopeRoom(ChatRoomType::group);
    EXPECT_TRUE(allowsNonMemberMentions(group, members, me));
    for (ChatRoomType type : {ChatRoomType::team, ChatRoomType::project, ChatRoomType::task})
        EXPECT_TRUE(allowsNonMemberMentions(mentionScopeRoom(type), members, me));
    for (ChatRoomType type : {ChatRoomType::direct, ChatRoomType::mail, ChatRoomType::assistant, ChatRoomType::document,
                              ChatRoomType::embed, ChatRoomType::unknown})
        EXPECT_FALSE(allowsNonMemberMentions(mentionScopeRoom(type), members, me));

    ChatRoom thread = group;
    thread.parentRoomId = QStringLiteral("parent");
    EXPECT_FALSE(allowsNonMemberMentions(thread, members, me)); // even for an internal member

    ChatRoom bridged = group;
    bridged.externalSource = QStringLiteral("whatsapp");
    EXPECT_FALSE(allowsNonMemberMentions(bridged, members, me));
    bridged.externalSource = QString();
    EXPECT_TRUE(allowsNonMemberMentions(bridged, members, me)); // an empty source is none

    ChatRoom aggregated = group;
    aggregated.mailAggregationType = QStringLiteral("digest");
    EXPECT_FALSE(allowsNonMemberMentions(aggregated, members, me));

    // The viewer must be a listed, internal member.
    EXPECT_FALSE(allowsNonMemberMentions(group, members, QStringLiteral("guest")));
    EXPECT_FALSE(allowsNonMemberMentions(group, members, QStringLiteral("stranger")));
    EXPECT_FALSE(allowsNonMemberMentions(group, members, QString()));
    EXPECT_FALSE(allowsNonMemberMentions(group, members, std::nullopt));
}

TEST(MentionScope, BroadcastMentions)
{
    EXPECT_FALSE(allowsBroadcastMentions(std::nullopt));
    for (ChatRoomType type : {ChatRoomType::assistant, ChatRoomType::unknown, ChatRoomType::mail, ChatRoomType::direct})
        EXPECT_FALSE(allowsBroadcastMentions(mentionScopeRoom(type)));
    for (ChatRoomType type : {ChatRoomType::project, ChatRoomType::group, ChatRoomType::document, ChatRoomType::meeting})
        EXPECT_TRUE(allowsBroadcastMentions(mentionScopeRoom(type)));

    ChatRoom bridged = mentionScopeRoom(ChatRoomType::group);
    bridged.externalSource = QStringLiteral("telegram");
    EXPECT_FALSE(allowsBroadcastMentions(bridged));
    ChatRoom aggregated = mentionScopeRoom(ChatRoomType::group);
    aggregated.mailAggregationType = QString();
    EXPECT_FALSE(allowsBroadcastMentions(aggregated)); // any aggregation type

    ChatRoom thread = mentionScopeRoom(ChatRoomType::group);
    thread.parentRoomId = QStringLiteral("parent");
    EXPECT_TRUE(allowsBroadcastMentions(thread));
}

TEST(DraftSeatMentions, NameMentionedOnlyBetweenBlanksOrEnds)
{
    const QString ann = QStringLiteral("Ann");
    struct Case
    {
        const char* text;
        bool mentioned;
    };
    const Case cases[] = {
        {"@Ann ", true},         {"@Ann", true},           {"hi @Ann\tthere", true}, {"hi\n@Ann\nx", true},
        {"@Anna", false},        {"(@Ann)", false},        {"@Ann, hi", false},      {"x@Ann", false},
        {"@ann", false},         {"@Anna and @Ann", true}, {"", false},              {"@Ann\u00a0", false},
        {"@Ann@Ann", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draftMentionsName(QString::fromUtf8(c.text), ann), c.mentioned) << c.text;

    EXPECT_FALSE(draftMentionsName(QStringLiteral("@ hi"), QString()));
    EXPECT_TRUE(draftMentionsName(QStringLiteral("ask @Ann Lee now"), QStringLiteral("Ann Lee")));
    EXPECT_FALSE(draftMentionsName(QStringLiteral("ask @Ann Leeds"), QStringLiteral("Ann Lee")));
}

TEST(DraftSeatMentions, RetainedInTheirOrder)
{
    const QList<ChatParticipant> seats = {mentionScopePerson(QStringLiteral("u1"), QStringLiteral("Ann")),
                                          mentionScopePerson(QStringLiteral("u2"), QStringLiteral("Bo")),
                                          mentionScopePerson(QStringLiteral("u3"), QStringLiteral("Cy"))};
    const QList<ChatParticipant> kept = retainedSeatMentions(seats, QStringLiteral("@Cy and @Ann hi, @Bob"));
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].id, QStringLiteral("u1"));
    EXPECT_EQ(kept[1].id, QStringLiteral("u3"));
    EXPECT_TRUE(retainedSeatMentions(seats, QString()).isEmpty());
}

TEST(DraftSeatMentions, StoredFormRoundTrips)
{
    EXPECT_EQ(encodeDraftSeatMentions({}), std::nullopt);

    ChatParticipant agent = mentionScopePerson(QStringLiteral("a1"), QStringLiteral("Scout"));
    agent.actorKind = QStringLiteral("agent");
    agent.membershipClass = QStringLiteral("external");
    agent.avatar = QStringLiteral("https://x/a.png");
    const ChatParticipant ann = mentionScopePerson(QStringLiteral("u1"), QStringLiteral("Ann"));
    const auto stored = encodeDraftSeatMentions({ann, agent});
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, QStringLiteral(R"([{"id":"u1","name":"Ann"},{"id":"a1","name":"Scout","actor_kind":"agent"}])"));

    const QList<ChatParticipant> back = decodeDraftSeatMentions(stored);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].id, QStringLiteral("u1"));
    EXPECT_EQ(back[0].actorKind, std::nullopt);
    EXPECT_EQ(back[1].actorKind, QStringLiteral("agent"));
    // Only id, name and kind are kept; the rest is the fixed internal seat.
    EXPECT_EQ(back[1].membershipClass, QStringLiteral("internal"));
    EXPECT_EQ(back[1].accessLevel, QStringLiteral("participate"));
    EXPECT_EQ(back[1].avatar, std::nullopt);
    EXPECT_EQ(back[1].isOnline, false);
    EXPECT_EQ(back[1].isPinned, false);
    EXPECT_FALSE(back[1].purposeBuiltSeat);
}

TEST(DraftSeatMentions, MalformedStoredDataGivesNoSeats)
{
    const auto decoded = decodeDraftSeatMentions(
        QStringLiteral(R"([3, {}, {"id":"u1","name":""}, "x", {"id":"u2","name":"Bo"}, {"id":7,"name":"Num"}])"));
    ASSERT_EQ(decoded.size(), 2);
    EXPECT_EQ(decoded[0].name, QStringLiteral("Bo"));
    EXPECT_EQ(decoded[1].id, QStringLiteral("7")); // a non-text id in its text form

    for (const std::optional<QString>& text :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("not json")),
          std::optional<QString>(QStringLiteral(R"({"id":"u1","name":"Ann"})"))})
        EXPECT_TRUE(decodeDraftSeatMentions(text).isEmpty());
}

} // namespace tolvik
