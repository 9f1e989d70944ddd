#include "models/chat/rooms/chat_room.h"
#include "models/room_access/room_access_rules.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

AudienceMember accessRulesMember(const QString& id, const QString& name, const QString& level, bool guest = false,
                                 bool bot = false)
{
    AudienceMember member;
    member.userId = id;
    member.displayName = name;
    member.accessLevel = level;
    member.isExternal = guest;
    member.isBot = bot;
    return member;
}

ChatParticipant accessRulesParticipant(const QString& id, const QString& level, bool guest = false)
{
    ChatParticipant participant;
    participant.id = id;
    participant.name = id;
    participant.accessLevel = level;
    participant.membershipClass = guest ? QStringLiteral("external") : QStringLiteral("internal");
    return participant;
}

const AccessRow& accessRulesRow(const QList<AccessRow>& rows, const QString& id)
{
    for (const AccessRow& row : rows) {
        if (row.id == id)
            return row;
    }
    static const AccessRow none;
    ADD_FAILURE() << "no row " << id.toStdString();
    return none;
}

// Which of the row's choices are disabled, with their reasons.
QStringList accessRulesHeld(const AccessRow& row)
{
    QStringList held;
    for (const AccessLevelOption& option : row.options.value_or(QList<AccessLevelOption>{})) {
        if (!option.enabled)
            held << option.label.value_or(QString()) + QStringLiteral(": ") + option.description.value_or(QString());
    }
    return held;
}

QStringList accessRulesIds(const QList<AccessRow>& rows)
{
    QStringList ids;
    for (const AccessRow& row : rows)
        ids << row.id;
    return ids;
}

} // namespace

TEST(RoomAccessRulesTest, LevelsReadAndWriteTheThreeWireTexts)
{
    EXPECT_EQ(roomAccessLevelFromWire(QStringLiteral("view")), AccessLevel::Viewer);
    EXPECT_EQ(roomAccessLevelFromWire(QStringLiteral("manage")), AccessLevel::Manager);
    EXPECT_EQ(roomAccessLevelFromWire(QStringLiteral("admin")), AccessLevel::Member); // unknown reads as a member
    EXPECT_EQ(roomAccessLevelFromWire(std::nullopt), AccessLevel::Member);
    EXPECT_EQ(roomAccessWire(AccessLevel::Commenter), QStringLiteral("view"));
    EXPECT_EQ(roomAccessWire(AccessLevel::Member), QStringLiteral("participate"));
    EXPECT_EQ(roomAccessLevelLabel(QStringLiteral("whatever")), QStringLiteral("Member"));
    EXPECT_EQ(roomAccessLevelLabel(QStringLiteral("manage")), QStringLiteral("Admin"));
}

TEST(RoomAccessRulesTest, SoleAdminIsHeldAndTwoAdminsAreNot)
{
    RoomAudience audience;
    audience.members = {accessRulesMember(QStringLiteral("ana"), QStringLiteral("Ana"), QStringLiteral("manage")),
                        accessRulesMember(QStringLiteral("bo"), QStringLiteral("Bo"), QStringLiteral("participate")),
                        // An agent admin does not count.
                        accessRulesMember(QStringLiteral("bot"), QStringLiteral("Scout"), QStringLiteral("manage"), false,
                                          true)};
    const QList<AccessRow> one = roomAccessRows(audience, true, QStringLiteral("someone-else"), QStringLiteral("bo"), {});
    const QString reason = QStringLiteral("A room keeps at least one admin. Make someone else an admin first.");
    EXPECT_EQ(accessRulesHeld(accessRulesRow(one, QStringLiteral("ana"))),
              (QStringList{QStringLiteral("Can read: ") + reason, QStringLiteral("Member: ") + reason}));
    EXPECT_EQ(accessRulesHeld(accessRulesRow(one, QStringLiteral("bot"))),
              QStringList{QStringLiteral("Admin: An agent can't be a room's admin.")});

    audience.members[1].accessLevel = QStringLiteral("manage");
    const QList<AccessRow> two = roomAccessRows(audience, true, QStringLiteral("someone-else"), QStringLiteral("bo"), {});
    EXPECT_TRUE(accessRulesHeld(accessRulesRow(two, QStringLiteral("ana"))).isEmpty());
    EXPECT_FALSE(accessRulesRow(two, QStringLiteral("ana")).options.has_value()); // the card's defaults
}

TEST(RoomAccessRulesTest, CreatorKeepsTheirLevelOverTheSoleAdminRuleAndCannotBeRemoved)
{
    RoomAudience audience;
    audience.members = {accessRulesMember(QStringLiteral("ana"), QStringLiteral("Ana"), QStringLiteral("manage")),
                        accessRulesMember(QStringLiteral("cy"), QStringLiteral("Cy"), QStringLiteral("participate"))};
    const QString reason = QStringLiteral("Whoever started this room keeps their level.");

    const QList<AccessRow> adminCreator = roomAccessRows(audience, true, QStringLiteral("ana"), QStringLiteral("bo"), {});
    const AccessRow& ana = accessRulesRow(adminCreator, QStringLiteral("ana"));
    EXPECT_EQ(accessRulesHeld(ana), (QStringList{QStringLiteral("Can read: ") + reason, QStringLiteral("Member: ") + reason}));
    EXPECT_FALSE(ana.canRemove);
    EXPECT_TRUE(ana.canChangeLevel);

    // A member creator: only "Can read" is below their level.
    const QList<AccessRow> memberCreator = roomAccessRows(audience, true, QStringLiteral("cy"), QStringLiteral("bo"), {});
    EXPECT_EQ(accessRulesHeld(accessRulesRow(memberCreator, QStringLiteral("cy"))),
              QStringList{QStringLiteral("Can read: ") + reason});
    EXPECT_TRUE(accessRulesRow(memberCreator, QStringLiteral("ana")).canRemove);
}

TEST(RoomAccessRulesTest, ViewerRowAndNonManagingViewerGetNoControls)
{
    RoomAudience audience;
    audience.members = {accessRulesMember(QStringLiteral("ana"), QStringLiteral("Ana"), QStringLiteral("manage")),
                        accessRulesMember(QStringLiteral("bo"), QStringLiteral("Bo"), QStringLiteral("participate"))};
    const QList<AccessRow> managed = roomAccessRows(audience, true, QString(), QStringLiteral("ana"), {});
    const AccessRow& me = accessRulesRow(managed, QStringLiteral("ana"));
    EXPECT_TRUE(me.isYou);
    EXPECT_FALSE(me.canChangeLevel);
    EXPECT_FALSE(me.canRemove);
    EXPECT_TRUE(accessRulesRow(managed, QStringLiteral("bo")).canRemove);

    const QList<AccessRow> unmanaged = roomAccessRows(audience, false, QString(), QStringLiteral("bo"), {});
    for (const AccessRow& row : unmanaged) {
        EXPECT_FALSE(row.canChangeLevel) << row.id.toStdString();
        EXPECT_FALSE(row.canRemove) << row.id.toStdString();
    }
}

TEST(RoomAccessRulesTest, RightsFollowRoomTypeAndViewerSeat)
{
    ChatRoom group;
    group.type = ChatRoomType::group;
    ChatRoom embed;
    embed.type = ChatRoomType::embed;
    RoomAudience admin;
    admin.canAdminister = true;
    const RoomAudience plain;
    const QList<ChatParticipant> seats = {accessRulesParticipant(QStringLiteral("member"), QStringLiteral("participate")),
                                          accessRulesParticipant(QStringLiteral("reader"), QStringLiteral("view")),
                                          accessRulesParticipant(QStringLiteral("guest"), QStringLiteral("participate"), true)};
    struct Case
    {
        const char* name;
        const ChatRoom& room;
        const RoomAudience& audience;
        QString viewer;
        bool manages;
        bool mayAdd;
    };
    const Case cases[] = {
        {"embed whatever the audience says", embed, admin, QStringLiteral("member"), false, false},
        {"administering viewer", group, admin, QStringLiteral("nobody-seated"), true, true},
        {"internal member", group, plain, QStringLiteral("member"), false, true},
        {"reader", group, plain, QStringLiteral("reader"), false, false},
        {"guest", group, plain, QStringLiteral("guest"), false, false},
        {"not seated", group, plain, QStringLiteral("stranger"), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roomViewerManages(c.room, c.audience), c.manages) << c.name;
        EXPECT_EQ(roomViewerMayAdd(c.room, c.audience, c.viewer, seats), c.mayAdd) << c.name;
    }
}

TEST(RoomAccessRulesTest, SeatsMergeAudienceAndParticipants)
{
    RoomAudience audience;
    AudienceMember ana = accessRulesMember(QStringLiteral("ana"), QStringLiteral("Ana"), QStringLiteral("view"));
    ana.alsoEmail = true;
    audience.members = {accessRulesMember(QStringLiteral("zed"), QStringLiteral("Zed"), QStringLiteral("manage")), ana,
                        accessRulesMember(QStringLiteral("gus"), QStringLiteral("Gus"), QStringLiteral("participate"), true)};
    ChatParticipant anaSeat = accessRulesParticipant(QStringLiteral("ana"), QStringLiteral("participate"));
    anaSeat.avatar = QStringLiteral("https://x/ana.png");
    anaSeat.isOrchestrator = true;
    ChatParticipant late = accessRulesParticipant(QStringLiteral("late"), QStringLiteral("view"));
    late.actorKind = QStringLiteral("agent");
    const QList<RoomSeat> seats = roomSeats(audience, {late, anaSeat});

    QStringList order;
    for (const RoomSeat& seat : seats)
        order << seat.id;
    // The audience's order, then participants it does not list yet.
    EXPECT_EQ(order, (QStringList{QStringLiteral("zed"), QStringLiteral("ana"), QStringLiteral("gus"), QStringLiteral("late")}));
    EXPECT_EQ(seats[0].level, AccessLevel::Manager); // no participant: the audience's level
    EXPECT_EQ(seats[1].level, AccessLevel::Member);  // the participant's level wins
    EXPECT_EQ(seats[1].avatarUrl, QStringLiteral("https://x/ana.png"));
    EXPECT_TRUE(seats[3].isAgent);
    EXPECT_EQ(seats[3].level, AccessLevel::Viewer);

    const QList<AccessRow> rows = roomAccessRows(audience, true, QString(), QStringLiteral("zed"), {late, anaSeat});
    EXPECT_EQ(accessRulesRow(rows, QStringLiteral("ana")).detail,
              QStringLiteral("Runs this room \u00B7 Also reachable by email"));
    EXPECT_EQ(accessRulesRow(rows, QStringLiteral("gus")).detail, QStringLiteral("Sees external messages only"));
    EXPECT_FALSE(accessRulesRow(rows, QStringLiteral("late")).userId.has_value());
}

TEST(RoomAccessRulesTest, GuestsAndIdentitiesSplitSectionsInternalFirst)
{
    RoomAudience audience;
    audience.members = {accessRulesMember(QStringLiteral("bot"), QStringLiteral("Scout"), QStringLiteral("participate"),
                                          false, true),
                        accessRulesMember(QStringLiteral("bo"), QStringLiteral("Bo"), QStringLiteral("participate")),
                        accessRulesMember(QStringLiteral("gus"), QStringLiteral("Gus"), QStringLiteral("participate"), true),
                        accessRulesMember(QStringLiteral("me"), QStringLiteral("Me"), QStringLiteral("manage"))};
    AudienceIdentity named{QStringLiteral("i1"), QStringLiteral("lee@x.io"), QStringLiteral("Lee"), std::nullopt};
    AudienceIdentity bare{QStringLiteral("i2"), QStringLiteral("desk@x.io"), std::nullopt, std::nullopt};
    audience.identities = {named, bare};
    const QList<AccessRow> rows = roomAccessRows(audience, true, QString(), QStringLiteral("me"), {});
    const QList<AccessSection> sections = roomAccessSections(rows, roomGuestRowIds(audience, {}));
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].label, QStringLiteral("Internal"));
    EXPECT_EQ(accessRulesIds(sections[0].rows), (QStringList{QStringLiteral("me"), QStringLiteral("bo"), QStringLiteral("bot")}));
    EXPECT_EQ(sections[1].label, QStringLiteral("Guests"));
    EXPECT_EQ(sections[1].caption, QStringLiteral("See external messages only"));
    EXPECT_EQ(accessRulesIds(sections[1].rows),
              (QStringList{QStringLiteral("gus"), QStringLiteral("identity:i1"), QStringLiteral("identity:i2")}));
    const AccessRow& lee = accessRulesRow(rows, QStringLiteral("identity:i1"));
    EXPECT_EQ(lee.name, QStringLiteral("Lee"));
    EXPECT_EQ(lee.detail, QStringLiteral("lee@x.io"));
    EXPECT_EQ(accessRulesRow(rows, QStringLiteral("identity:i2")).detail, QStringLiteral("Reaches this room by email"));
    EXPECT_EQ(accessRulesRow(rows, QStringLiteral("gus")).options, roomGuestLevels());

    // Without guests: people, then agents, in row order.
    audience.members.removeAt(2);
    audience.identities.clear();
    const QList<AccessRow> plain = roomAccessRows(audience, true, QString(), QStringLiteral("me"), {});
    const QList<AccessSection> split = roomAccessSections(plain, roomGuestRowIds(audience, {}));
    ASSERT_EQ(split.size(), 2);
    EXPECT_EQ(split[0].label, QStringLiteral("People"));
    EXPECT_EQ(accessRulesIds(split[0].rows), (QStringList{QStringLiteral("bo"), QStringLiteral("me")}));
    EXPECT_EQ(split[1].label, QStringLiteral("Agents"));
    EXPECT_EQ(accessRulesIds(split[1].rows), QStringList{QStringLiteral("bot")});
}

TEST(RoomAccessRulesTest, TypedAddressOffersTheRoomIdentityOrANewGuest)
{
    const QList<AudienceIdentity> identities = {
        AudienceIdentity{QStringLiteral("id-ana"), QStringLiteral(" ana@x.io"), std::nullopt, std::nullopt}};
    const QList<AccessCandidate> known =
        roomAccessCandidates({}, QStringLiteral(" Ana@X.io "), identities, QStringLiteral("Acme"));
    ASSERT_EQ(known.size(), 1);
    EXPECT_EQ(known[0].id, QStringLiteral("identity:id-ana"));
    EXPECT_FALSE(known[0].note.has_value());

    const QList<AccessCandidate> fresh = roomAccessCandidates({}, QStringLiteral("new@x.io"), identities, std::nullopt);
    ASSERT_EQ(fresh.size(), 1);
    EXPECT_EQ(fresh[0].id, QStringLiteral("email:new@x.io"));
    EXPECT_EQ(fresh[0].options, roomGuestOnlyLevels());
    EXPECT_EQ(fresh[0].note, QStringLiteral("No account yet. Reached by email until they sign up. Adding sends no email."));

    // A found user with that address: no address row.
    User ana;
    ana.id = QStringLiteral("u-ana");
    ana.displayName = QStringLiteral("Ana");
    ana.email = QStringLiteral("new@x.io");
    ana.standing = QStringLiteral("outside");
    const QList<AccessCandidate> found = roomAccessCandidates({ana}, QStringLiteral("new@x.io"), identities, QStringLiteral("Acme"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].detail, QStringLiteral("Not in Acme \u00B7 new@x.io"));
    EXPECT_EQ(found[0].note, QStringLiteral("Outside this workspace. Joins as a guest."));
    EXPECT_EQ(found[0].options, roomGuestOnlyLevels());
}

TEST(RoomAccessRulesTest, WorkspacePeopleAreNamedAndGuestsMarked)
{
    const auto member = [](const QString& id, std::optional<QString> name, TeamMemberRole role) {
        TeamMember m;
        m.userId = id;
        m.displayName = std::move(name);
        m.role = role;
        return m;
    };
    const QList<AccessCandidate> offered = roomWorkspaceCandidates(
        {member(QStringLiteral("me"), QStringLiteral("Me"), TeamMemberRole::admin),
         member(QStringLiteral("a"), QStringLiteral(" ana@x.io "), TeamMemberRole::member),
         member(QStringLiteral("b"), QStringLiteral("@bo"), TeamMemberRole::member),
         member(QStringLiteral("c"), std::nullopt, TeamMemberRole::member),
         member(QStringLiteral("g"), QStringLiteral("Gus"), TeamMemberRole::guest)},
        QStringLiteral("me"));
    QStringList names;
    for (const AccessCandidate& candidate : offered)
        names << candidate.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("ana"), QStringLiteral("@bo"), QStringLiteral("Unknown"), QStringLiteral("Gus")}));
    EXPECT_EQ(offered[3].note, QStringLiteral("Workspace guest. Sees external messages only."));
    EXPECT_EQ(offered[3].options, roomGuestOnlyLevels());
    EXPECT_FALSE(offered[0].options.has_value());
}

TEST(RoomAccessRulesTest, MemberEntriesHeadInternalViewersOnly)
{
    const QList<ChatParticipant> people = {accessRulesParticipant(QStringLiteral("a"), QStringLiteral("participate")),
                                           accessRulesParticipant(QStringLiteral("g"), QStringLiteral("participate"), true),
                                           accessRulesParticipant(QStringLiteral("b"), QStringLiteral("view"))};
    const QList<MemberEntry> internal = memberEntries(people, true);
    QStringList shown;
    for (const MemberEntry& entry : internal)
        shown << (entry.kind == MemberEntry::Kind::Heading ? entry.label : entry.participant.id);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Internal (2)"), QStringLiteral("a"), QStringLiteral("b"),
                                  QStringLiteral("Guests (1)"), QStringLiteral("g")}));
    const QList<MemberEntry> external = memberEntries(people, false);
    ASSERT_EQ(external.size(), 3);
    for (const MemberEntry& entry : external)
        EXPECT_EQ(entry.kind, MemberEntry::Kind::Row);
}

TEST(RoomAccessRulesTest, LevelControlOptionsHoldAdminForGuests)
{
    const QList<RoomLevelOption> guest = roomLevelOptions(accessRulesParticipant(QStringLiteral("g"), QStringLiteral("view"), true));
    ASSERT_EQ(guest.size(), 3);
    EXPECT_FALSE(guest[2].enabled);
    EXPECT_EQ(guest[2].description, QStringLiteral("A guest can't be a room's admin."));
    const QList<RoomLevelOption> member = roomLevelOptions(accessRulesParticipant(QStringLiteral("m"), QStringLiteral("view")));
    EXPECT_TRUE(member[2].enabled);
}

} // namespace tolvik
