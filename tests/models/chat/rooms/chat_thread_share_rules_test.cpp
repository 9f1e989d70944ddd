#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/thread_share_rules.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

ChatRoom threadShareRulesRoom(const QString& id, std::optional<QString> parent = std::nullopt,
                              std::optional<QString> root = std::nullopt)
{
    ChatRoom room;
    room.id = id;
    room.parentRoomId = std::move(parent);
    room.rootRoomId = std::move(root);
    return room;
}

ChatParticipant threadShareRulesSeat(const QString& id, bool agent = false, const QString& level = QStringLiteral("participate"),
                                     bool guest = false)
{
    ChatParticipant participant;
    participant.id = id;
    participant.name = id;
    if (agent)
        participant.actorKind = QStringLiteral("agent");
    participant.accessLevel = level;
    participant.membershipClass = guest ? QStringLiteral("external") : QStringLiteral("internal");
    return participant;
}

} // namespace

TEST(ThreadShareRules, LinkPathFollowsTheRootAndEncodesIds)
{
    struct Case
    {
        ChatRoom thread;
        QString path;
    };
    const QList<Case> cases{
        {threadShareRulesRoom(QStringLiteral("t1")), QStringLiteral("/app/chat/t1")},
        {threadShareRulesRoom(QStringLiteral("t1"), QStringLiteral("p"), QStringLiteral("t1")), QStringLiteral("/app/chat/t1")},
        {threadShareRulesRoom(QStringLiteral("t1"), QStringLiteral("p")), QStringLiteral("/app/chat/p?thread=t1")},
        {threadShareRulesRoom(QStringLiteral("t1"), QStringLiteral("p"), QStringLiteral("r")), QStringLiteral("/app/chat/r?thread=t1")},
        {threadShareRulesRoom(QStringLiteral("a/b"), QStringLiteral("r&x")), QStringLiteral("/app/chat/r%26x?thread=a%2Fb")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(threadSharePath(c.thread), c.path) << c.thread.id.toStdString();
}

TEST(ThreadShareRules, TitlesAndParentNames)
{
    EXPECT_EQ(threadShareTitle(QStringLiteral("Thread")), QStringLiteral("Untitled"));
    EXPECT_EQ(threadShareTitle(QStringLiteral("Budget")), QStringLiteral("Budget"));

    const QString fallback = QStringLiteral("the room it is in");
    ChatRoom parent = threadShareRulesRoom(QStringLiteral("p"));
    parent.name = QStringLiteral("  Deals ");
    const ChatRoom child = threadShareRulesRoom(QStringLiteral("t"), QStringLiteral("p"));
    EXPECT_EQ(threadShareParentTitle(child, std::nullopt, parent, fallback), QStringLiteral("Deals"));
    EXPECT_EQ(threadShareParentTitle(child, QStringLiteral("Wendo"), parent, fallback), QStringLiteral("Wendo"));
    parent.name = QStringLiteral("   ");
    EXPECT_EQ(threadShareParentTitle(child, std::nullopt, parent, fallback), fallback);
    EXPECT_EQ(threadShareParentTitle(child, std::nullopt, std::nullopt, fallback), fallback);
    EXPECT_EQ(threadShareParentTitle(threadShareRulesRoom(QStringLiteral("t")), QStringLiteral("Wendo"), parent, fallback),
              fallback);
}

TEST(ThreadShareRules, SentencesAndReasons)
{
    EXPECT_EQ(threadSharedSentence(Json{{"actors_granted", 1}}), QStringLiteral("Shared with 1 more person."));
    EXPECT_EQ(threadSharedSentence(Json{{"actors_granted", 3}}), QStringLiteral("Shared with 3 more people."));
    EXPECT_EQ(threadSharedSentence(Json{{"actors_granted", 0}}), QStringLiteral("Shared. Everyone there already had access."));
    EXPECT_EQ(threadSharedSentence(Json::object()), QStringLiteral("Shared. Everyone there already had access."));
    EXPECT_EQ(threadSharedSentence(Json{{"actors_granted", "2"}}), QStringLiteral("Shared. Everyone there already had access."));

    EXPECT_EQ(threadUnsharedSentence(1), QStringLiteral("Unshared. 1 person can no longer see it."));
    EXPECT_EQ(threadUnsharedSentence(2), QStringLiteral("Unshared. 2 people can no longer see it."));
    EXPECT_EQ(threadUnsharedSentence(0), QStringLiteral("Unshared. Everyone there still has access another way."));

    EXPECT_EQ(threadShareReason(QStringLiteral("Exception: Not signed in. ")), QStringLiteral("Not signed in."));
    EXPECT_EQ(threadShareReason(QStringLiteral("Exception:  ")), QStringLiteral("Couldn't share this. Nothing was changed."));
    EXPECT_EQ(threadShareReason(QString()), QStringLiteral("Couldn't share this. Nothing was changed."));
}

TEST(ThreadShareRules, AddressesOnlyForWholeNewAddressesInPrivateThreads)
{
    EXPECT_TRUE(threadShareIsEmail(QStringLiteral("ana@x.io")));
    EXPECT_FALSE(threadShareIsEmail(QStringLiteral("ana@x")));
    EXPECT_FALSE(threadShareIsEmail(QStringLiteral("ana @x.io")));
    EXPECT_FALSE(threadShareIsEmail(QStringLiteral("a@b@c.io")));

    User known;
    known.id = QStringLiteral("u1");
    known.email = QStringLiteral("Ana@X.io");
    EXPECT_EQ(threadShareAddressOffer(QStringLiteral("ana@x.io"), true, {}), QStringLiteral("ana@x.io"));
    EXPECT_EQ(threadShareAddressOffer(QStringLiteral("ana@x.io"), true, {known}), std::nullopt);
    EXPECT_EQ(threadShareAddressOffer(QStringLiteral("ana@x.io"), false, {}), std::nullopt);
    EXPECT_EQ(threadShareAddressOffer(QStringLiteral("ana"), true, {}), std::nullopt);
}

TEST(ThreadShareRules, PlacementsLeaveOutTheOriginAndNameUnknownChats)
{
    ChatRoom deals = threadShareRulesRoom(QStringLiteral("deals"));
    deals.name = QStringLiteral("Deals");
    ChatRoom unnamed = threadShareRulesRoom(QStringLiteral("unnamed"));
    const QList<Json> placements{Json{{"id", "o"}, {"placement_kind", "origin"}, {"container_room_id", "deals"}},
                                 Json{{"id", "s1"}, {"placement_kind", "chat"}, {"container_room_id", "deals"}},
                                 Json{{"id", "s2"}, {"placement_kind", "chat"}, {"container_room_id", "elsewhere"}},
                                 Json{{"id", "s3"}, {"container_room_id", "unnamed"}},
                                 Json{{"id", "s4"}, {"placement_kind", "people"}, {"container_room_id", nullptr}}};
    const QList<Json> listed = threadShareListedPlacements(placements);
    ASSERT_EQ(listed.size(), 4);
    const QList<ChatRoom> rooms{deals, unnamed};
    EXPECT_EQ(threadSharePlacementTitle(listed[0], rooms), QStringLiteral("Deals"));
    EXPECT_EQ(threadSharePlacementTitle(listed[1], rooms), QStringLiteral("A chat you're not in"));
    EXPECT_EQ(threadSharePlacementTitle(listed[2], rooms), QStringLiteral("A chat you're not in"));
    EXPECT_EQ(threadSharePlacementTitle(listed[3], rooms), QStringLiteral("A chat you're not in"));
}

TEST(ThreadShareRules, SeatsRankAndWhoMayAdd)
{
    const QList<ChatParticipant> seats{threadShareRulesSeat(QStringLiteral("bot"), true),
                                       threadShareRulesSeat(QStringLiteral("mine"), true),
                                       threadShareRulesSeat(QStringLiteral("bob")),
                                       threadShareRulesSeat(QStringLiteral("ada"), false, QStringLiteral("view"))};
    QStringList order;
    for (const ChatParticipant& seat : threadShareSeatOrder(seats, QStringLiteral("ada"), QStringLiteral("mine")))
        order << seat.id;
    EXPECT_EQ(order, (QStringList{"ada", "bob", "mine", "bot"}));

    EXPECT_FALSE(threadShareViewerMayAdd(seats, QStringLiteral("ada")));  // reads only
    EXPECT_TRUE(threadShareViewerMayAdd(seats, QStringLiteral("bob")));
    EXPECT_FALSE(threadShareViewerMayAdd(seats, QStringLiteral("carl"))); // not in it
    EXPECT_FALSE(threadShareViewerMayAdd(seats, std::nullopt));
    EXPECT_FALSE(threadShareViewerMayAdd({threadShareRulesSeat(QStringLiteral("gus"), false, QStringLiteral("participate"), true)},
                                         QStringLiteral("gus")));
}

TEST(ThreadShareRules, ChatOffersSkipTheRootAssistantsAndThreads)
{
    ChatRoom root = threadShareRulesRoom(QStringLiteral("root"));
    root.name = QStringLiteral("Deals");
    ChatRoom other = threadShareRulesRoom(QStringLiteral("other"));
    other.name = QStringLiteral("Deal desk");
    ChatRoom assistant = threadShareRulesRoom(QStringLiteral("home"));
    assistant.name = QStringLiteral("Deal bot");
    assistant.type = ChatRoomType::assistant;
    ChatRoom nested = threadShareRulesRoom(QStringLiteral("nested"), QStringLiteral("other"));
    nested.name = QStringLiteral("Deal thread");
    ChatRoom unnamed = threadShareRulesRoom(QStringLiteral("unnamed"));
    const ChatRoom thread = threadShareRulesRoom(QStringLiteral("t"), QStringLiteral("root"));
    QStringList ids;
    for (const ChatRoom& room : threadShareChatOffers({root, other, assistant, nested, unnamed}, thread, QStringLiteral("deal")))
        ids << room.id;
    EXPECT_EQ(ids, QStringList{QStringLiteral("other")});
    ids.clear();
    for (const ChatRoom& room : threadShareChatOffers({root, other, unnamed}, thread, QString()))
        ids << room.id;
    EXPECT_EQ(ids, (QStringList{"other", "unnamed"}));
}

TEST(ThreadShareRules, PersonalSpaceSearchesNoTeam)
{
    ChatRoom thread = threadShareRulesRoom(QStringLiteral("t"));
    thread.teamId = QStringLiteral("personal");
    EXPECT_EQ(threadShareTeamId(thread, QStringLiteral("personal")), std::nullopt);
    EXPECT_EQ(threadShareTeamId(thread, QStringLiteral("other")), QStringLiteral("personal"));
    thread.teamId.reset();
    EXPECT_EQ(threadShareTeamId(thread, QStringLiteral("personal")), std::nullopt);
}

} // namespace tolvik
