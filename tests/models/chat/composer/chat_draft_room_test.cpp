#include "models/chat/composer/draft_room.h"

#include "models/chat/rooms/chat_room.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

User draftRoomTestPerson(const QString& id, const QString& name, std::optional<QString> actorKind = std::nullopt)
{
    User user;
    user.id = id;
    user.displayName = name;
    user.email = id + QStringLiteral("@example.com");
    user.actorKind = std::move(actorKind);
    return user;
}

NewChatDraft draftRoomTestDraft(QList<User> to, const QString& name = {})
{
    return NewChatDraft::start(QStringLiteral("team-1"), Instant::fromMicros(1700000000000000))
        .copyWith(std::move(to), name);
}

} // namespace

TEST(ChatDraftRoom, StoredFormKeepsAddressRecipientsAndDropsTheExistingRoom)
{
    User agent = draftRoomTestPerson(QStringLiteral("ag"), QStringLiteral("Scout"), QStringLiteral("agent"));
    agent.isPurposeBuilt = true;
    User ann = addressRecipient(QStringLiteral("ann@mail.test"));
    ann.displayName = QStringLiteral("Ann Smith");
    NewChatDraft draft = draftRoomTestDraft({ann, draftRoomTestPerson(QStringLiteral("u2"), QStringLiteral("Bo")), agent},
                                            QStringLiteral("Plan"))
                             .copyWith(std::nullopt, std::nullopt, RoomVisibility::private_, QStringLiteral("room-9"));
    EXPECT_EQ(draft.id, QStringLiteral("pending-room:1700000000000000"));

    const Json json = draft.toJson();
    EXPECT_EQ(json["to"][0]["display_name"], "Ann Smith");
    EXPECT_EQ(json["to"][2]["is_default"], false);
    EXPECT_FALSE(json["to"][1].contains("is_default"));
    const std::optional<NewChatDraft> back = NewChatDraft::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->existingRoomId, std::nullopt);
    EXPECT_EQ(back->id, draft.id);
    EXPECT_EQ(back->teamId, QStringLiteral("team-1"));
    EXPECT_EQ(back->name, QStringLiteral("Plan"));
    EXPECT_EQ(back->visibility, RoomVisibility::private_);
    ASSERT_EQ(back->to.size(), 3);
    EXPECT_TRUE(isAddressRecipient(back->to[0]));
    EXPECT_EQ(back->to[0].displayName, QStringLiteral("Ann Smith"));
    EXPECT_EQ(back->to[0].email, QStringLiteral("ann@mail.test"));
    EXPECT_EQ(back->to[0].actorKind, QStringLiteral("human"));
    EXPECT_TRUE(back->to[2].isPurposeBuilt);
    EXPECT_EQ(back->toJson(), json);
}

TEST(ChatDraftRoom, OnlyPendingRoomIdsAreRestoredAndWrongTypesFail)
{
    EXPECT_EQ(NewChatDraft::fromJson(Json{{"id", "room-1"}}), std::nullopt);
    EXPECT_EQ(NewChatDraft::fromJson(Json{{"id", 5}}), std::nullopt);
    EXPECT_EQ(NewChatDraft::fromJson(Json("pending-room:1")), std::nullopt);

    const Json kept{{"id", "pending-room:1"},
                    {"to", Json::array({Json{{"id", 3}}, Json("x"), Json{{"display_name", "no id"}},
                                        Json{{"id", "u1"}, {"display_name", "Uma"}}})}};
    const auto draft = NewChatDraft::fromJson(kept);
    ASSERT_TRUE(draft);
    ASSERT_EQ(draft->to.size(), 1);
    EXPECT_EQ(draft->to[0].displayName, QStringLiteral("Uma"));
    EXPECT_EQ(draft->name, QString());

    for (const Json& broken : {Json{{"id", "pending-room:1"}, {"to", "u1"}}, Json{{"id", "pending-room:1"}, {"name", 3}},
                               Json{{"id", "pending-room:1"}, {"visibility", true}},
                               Json{{"id", "pending-room:1"}, {"team_id", Json::array()}}})
        EXPECT_THROW(NewChatDraft::fromJson(broken), DraftFormatError) << broken.dump();
    EXPECT_THROW(NewChatDraft::fromJson(Json{{"id", "pending-room:1"},
                                             {"to", Json::array({Json{{"id", "u1"}, {"phone_numbers", "x"}}})}}),
                 UserFormatError);
}

TEST(ChatDraftRoom, KindsTitlesStatusesAndIntros)
{
    const User bo = draftRoomTestPerson(QStringLiteral("u2"), QStringLiteral("Bo"));
    const User cy = draftRoomTestPerson(QStringLiteral("u3"), QStringLiteral("Cy"));
    const User scout = draftRoomTestPerson(QStringLiteral("ag"), QStringLiteral("Scout"), QStringLiteral("agent"));
    const User mine = draftRoomTestPerson(QStringLiteral("own"), QStringLiteral("Wendo"), QStringLiteral("agent"));
    User ann = addressRecipient(QStringLiteral("ann@mail.test"));
    const User bare = addressRecipient(QStringLiteral("ann@mail.test"));
    User plain = addressRecipient(QStringLiteral("zed@mail.test"));
    plain.displayName = QStringLiteral("zed"); // only the pretty form of the address

    struct Case
    {
        const char* what;
        NewChatDraft draft;
        DraftRoomKind kind;
        QString title;
        std::optional<QString> hint;
        QString status;
        std::optional<QString> intro;
    };
    const Case cases[] = {
        {"nobody", draftRoomTestDraft({}), DraftRoomKind::assistant, QStringLiteral("New chat"), std::nullopt,
         QStringLiteral("Add people above, or just send to ask your Wendo."), std::nullopt},
        {"the own agent", draftRoomTestDraft({mine}), DraftRoomKind::assistant, QStringLiteral("Wendo"), std::nullopt,
         QStringLiteral("Your Wendo"), std::nullopt},
        {"an agent, named", draftRoomTestDraft({scout}, QStringLiteral("Ops")), DraftRoomKind::agent,
         QStringLiteral("Scout"), std::nullopt, QStringLiteral("Direct chat with Scout"),
         QStringLiteral("This is the start of your direct chat with Scout. It begins when you send.")},
        {"one person", draftRoomTestDraft({bo}), DraftRoomKind::direct, QStringLiteral("Bo"), std::nullopt,
         QStringLiteral("Direct chat · only you and Bo"),
         QStringLiteral("This is the start of your direct chat with Bo. It begins when you send.")},
        {"two, blank name", draftRoomTestDraft({bo, cy}, QStringLiteral("  ")), DraftRoomKind::set,
         QStringLiteral("Bo, Cy"), std::nullopt, QStringLiteral("New room · private to the 3 of you"),
         QStringLiteral("A room for the 3 of you. It is created when you send your first message.")},
        {"two, existing room", draftRoomTestDraft({bo, cy}).copyWith(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("r")),
         DraftRoomKind::set, QStringLiteral("Bo, Cy"), QStringLiteral("Name it above to start a separate room"),
         QStringLiteral("Your room with Bo and Cy"), std::nullopt},
        {"two, named", draftRoomTestDraft({bo, cy}, QStringLiteral(" Ops ")), DraftRoomKind::named,
         QStringLiteral("Ops"), std::nullopt, QStringLiteral("New room · 3 members"),
         QStringLiteral("A room for the 3 of you. It is created when you send your first message.")},
        {"an address alone", draftRoomTestDraft({bare}), DraftRoomKind::set, QStringLiteral("ann@mail.test"),
         std::nullopt, QStringLiteral("Emails ann@mail.test"),
         QStringLiteral("ann@mail.test gets this as an email and answers from their own inbox. Replies land in this room.")},
        {"an address and a person", draftRoomTestDraft({bare, bo, scout}), DraftRoomKind::set,
         QStringLiteral("ann@mail.test, Bo, Scout"), std::nullopt, QStringLiteral("Emails ann@mail.test · Bo reads it here"),
         QStringLiteral("ann@mail.test gets this as an email and answers from their own inbox. Replies land in this room.")},
        {"two addresses, two people", draftRoomTestDraft({bare, plain, bo, cy}), DraftRoomKind::set,
         QStringLiteral("ann@mail.test, zed@mail.test, Bo, Cy"), std::nullopt,
         QStringLiteral("Emails ann@mail.test and zed@mail.test · Bo and Cy read it here"),
         QStringLiteral("ann@mail.test and zed@mail.test get this as an email and answer from their own inboxes. "
                        "Replies land in this room.")},
    };
    for (const Case& c : cases) {
        const DraftRoomKind kind = c.draft.kind(QStringLiteral("own"));
        EXPECT_EQ(kind, c.kind) << c.what;
        EXPECT_EQ(c.draft.title(), c.title) << c.what;
        const DraftStatus status = draftStatus(c.draft, kind);
        EXPECT_EQ(status.hint, c.hint) << c.what;
        EXPECT_EQ(status.status, c.status) << c.what;
        EXPECT_EQ(draftIntro(c.draft, kind), c.intro) << c.what;
    }
    ann.displayName = QStringLiteral("  Ann  ");
    EXPECT_EQ(recipientName(ann), QStringLiteral("Ann"));
}

TEST(ChatDraftRoom, PlaceholderRoomAndRoster)
{
    const User bo = draftRoomTestPerson(QStringLiteral("u2"), QStringLiteral("Bo"));
    User guest = draftRoomTestPerson(QStringLiteral("u4"), QStringLiteral("Gil"));
    guest.standing = QStringLiteral("guest");
    const NewChatDraft draft = draftRoomTestDraft({bo, addressRecipient(QStringLiteral("ann@mail.test")), guest});
    const Instant now = *parseIsoStrict(u"2024-05-01T10:00:00Z");

    const ChatRoom room = draftRoomStandIn(draft, QStringLiteral("me"), QStringLiteral("own"), now);
    EXPECT_EQ(room.id, draft.id);
    EXPECT_EQ(room.type, ChatRoomType::group);
    EXPECT_TRUE(room.isPrivate);
    EXPECT_EQ(room.visibility, RoomVisibility::private_);
    EXPECT_EQ(room.participantIds, (QStringList{QStringLiteral("me"), QStringLiteral("u2"), QStringLiteral("u4")}));
    EXPECT_TRUE(room.hasEmailGuests);
    EXPECT_TRUE(room.hasExternalParticipants);
    EXPECT_TRUE(room.isPending);
    EXPECT_EQ(room.createdBy, QStringLiteral("me"));
    EXPECT_EQ(room.createdAt, now);
    EXPECT_EQ(room.teamId, QStringLiteral("team-1"));

    const NewChatDraft named = draftRoomTestDraft({bo, guest}, QStringLiteral("Ops"));
    EXPECT_EQ(draftRoomStandIn(named, QStringLiteral("me"), std::nullopt, now).visibility, RoomVisibility::workspace);
    EXPECT_EQ(draftRoomStandIn(draftRoomTestDraft({}), QStringLiteral("me"), std::nullopt, now).type, ChatRoomType::assistant);

    const QList<ChatParticipant> roster = draftRoomRoster(draft, QStringLiteral("me"), QStringLiteral("Me"));
    ASSERT_EQ(roster.size(), 4);
    EXPECT_EQ(roster[0].id, QStringLiteral("me"));
    EXPECT_EQ(roster[0].actorKind, std::nullopt);
    QStringList classes;
    for (const ChatParticipant& member : roster) {
        classes.append(member.membershipClass);
        EXPECT_EQ(member.accessLevel, QStringLiteral("participate"));
    }
    EXPECT_EQ(classes, (QStringList{QStringLiteral("internal"), QStringLiteral("internal"), QStringLiteral("external"),
                                    QStringLiteral("external")}));
    EXPECT_EQ(roster[2].name, QStringLiteral("ann@mail.test"));
}

} // namespace tolvik
