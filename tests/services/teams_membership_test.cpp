#include "store.h"
#include "support/fixtures/teams_backend_fixture.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

std::optional<TeamMember> teamsMembershipFind(const QList<TeamMember>& members, const QString& userId)
{
    for (const TeamMember& member : members) {
        if (member.userId == userId)
            return member;
    }
    return std::nullopt;
}

} // namespace

// Membership, history and team settings through TeamService against the
// stand-in, which keeps them in its store and checks who may change them.
class TeamMembershipTest : public test::TeamsBackendTest
{
protected:
    void SetUp() override
    {
        TeamsBackendTest::SetUp();
        owner = backend.createAccount(QStringLiteral("owner@example.com"), QStringLiteral("Owner"));
        admin = backend.createAccount(QStringLiteral("admin@example.com"), QStringLiteral("Admin"));
        member = backend.createAccount(QStringLiteral("member@example.com"), QStringLiteral("Member"));
        newcomer = backend.createAccount(QStringLiteral("new@example.com"), QStringLiteral("New"));
        workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), owner.userId);
        backend->addTeamMember(workspace, admin.userId, QStringLiteral("admin"));
        backend->addTeamMember(workspace, member.userId, QStringLiteral("member"));
        signedIn = owner;
    }

    QList<TeamMember> members()
    {
        const test::DevBackendAccount as = std::exchange(signedIn, owner);
        QList<TeamMember> list = test::waitForTask(service.getTeamMembers(workspace));
        signedIn = as;
        return list;
    }

    // The inbox events one user was sent, as "type:user_id".
    QStringList memberEvents(const QString& userId)
    {
        QStringList out;
        for (const auto& [id, entry] : backend->store().inboxAfter(userId, 0, 0, 100)) {
            if (entry.value("type", std::string()) == "team.member")
                out << QString::fromStdString(entry["data"].value("user_id", std::string()));
        }
        return out;
    }

    test::DevBackendAccount owner;
    test::DevBackendAccount admin;
    test::DevBackendAccount member;
    test::DevBackendAccount newcomer;
    QString workspace;
    TeamService service{signedInOptions()};
};

TEST_F(TeamMembershipTest, WhoMayRemoveWhom)
{
    struct Case
    {
        const char* what;
        test::DevBackendAccount* caller;
        test::DevBackendAccount* target;
        bool removed;
    };
    const Case cases[] = {
        {"a member cannot remove an admin", &member, &admin, false},
        {"nobody removes the owner", &admin, &owner, false},
        {"the owner cannot leave", &owner, &owner, false},
        {"an admin cannot remove another admin", &admin, &member, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.target == &member)
            backend->addTeamMember(workspace, member.userId, QStringLiteral("admin"));
        signedIn = *c.caller;
        EXPECT_EQ(test::waitForTask(service.removeMember(workspace, c.target->userId)), c.removed);
        EXPECT_EQ(teamsMembershipFind(members(), c.target->userId).has_value(), !c.removed);
    }
    backend->addTeamMember(workspace, member.userId, QStringLiteral("member"));

    // The owner removes a member; the team hears of it, the member too.
    signedIn = owner;
    EXPECT_TRUE(test::waitForTask(service.removeMember(workspace, member.userId)));
    EXPECT_FALSE(teamsMembershipFind(members(), member.userId));
    EXPECT_TRUE(memberEvents(member.userId).contains(member.userId));
    EXPECT_TRUE(memberEvents(owner.userId).contains(member.userId));
    // Leaving: a member removes oneself.
    signedIn = admin;
    EXPECT_EQ(test::waitForTask(service.leaveTeam(workspace)), std::nullopt);
    EXPECT_FALSE(teamsMembershipFind(members(), admin.userId));
    EXPECT_FALSE(test::waitForTask(service.removeMember(workspace, owner.userId)));
}

TEST_F(TeamMembershipTest, NewMembersSeeHistoryAsTheTeamOrInviteSaysUntilItIsShared)
{
    // The team shares by default; switched off, the next newcomer reads only what comes after joining.
    signedIn = member;
    EXPECT_FALSE(test::waitForTask(service.setShareHistoryWithNewMembers(workspace, false)));
    signedIn = owner;
    ASSERT_TRUE(test::waitForTask(service.setShareHistoryWithNewMembers(workspace, false)));
    EXPECT_FALSE(test::waitForTask(service.getTeamById(workspace))->shareHistoryWithNewMembers);

    CreateInviteOptions invite;
    invite.inviteeId = newcomer.userId;
    const Json sent = test::waitForTask(service.createInvite(workspace, invite));
    signedIn = newcomer;
    ASSERT_EQ(test::waitForTask(service.acceptInvite(QString::fromStdString(sent["invite"]["id"].get<std::string>())))["success"],
              true);
    const std::optional<TeamMember> joined = teamsMembershipFind(members(), newcomer.userId);
    ASSERT_TRUE(joined);
    EXPECT_TRUE(joined->historyVisibleFrom);
    EXPECT_FALSE(teamsMembershipFind(members(), member.userId)->historyVisibleFrom);

    // Only owners and admins share a member's full history.
    signedIn = member;
    const Json refused = test::waitForTask(service.shareFullHistory(workspace, newcomer.userId));
    EXPECT_EQ(refused["success"], false);
    EXPECT_EQ(refused["error"], "Only owners and admins can share history");
    signedIn = admin;
    const Json shared = test::waitForTask(service.shareFullHistory(workspace, newcomer.userId));
    EXPECT_EQ(shared, (Json{{"success", true}, {"history_visible_from", nullptr}}));
    EXPECT_FALSE(teamsMembershipFind(members(), newcomer.userId)->historyVisibleFrom);
    EXPECT_EQ(test::waitForTask(service.shareFullHistory(workspace, QStringLiteral("stranger")))["success"], false);
}

TEST_F(TeamMembershipTest, InviteLinksResolveForAnyoneAndTheInviteKeepsItsGroupsAndHistoryChoice)
{
    const devbackend::TeamRecord group{QStringLiteral("grp-design"), QStringLiteral("Design"), QStringLiteral("other"),
                                       workspace, owner.userId, 0};
    backend->store().insertTeam(group);
    CreateInviteOptions invite;
    invite.inviteeEmail = QStringLiteral("NEW@example.com");
    invite.groupIds = {group.id, QStringLiteral("not-a-group")};
    invite.shareHistory = false;
    const Json sent = test::waitForTask(service.createInvite(workspace, invite));
    ASSERT_EQ(sent["success"], true);
    const QString token = QString::fromStdString(sent["invite"].value("token", std::string()));
    ASSERT_FALSE(token.isEmpty());
    const QString inviteId = QString::fromStdString(sent["invite"]["id"].get<std::string>());
    const Json posted = test::teamsRequestBody(backend->requestsTo(QStringLiteral("/api/v1/teams/") + workspace
                                                                   + QStringLiteral("/invites"), "POST").last());
    EXPECT_EQ(posted["group_ids"], (Json{group.id.toStdString(), "not-a-group"}));
    EXPECT_EQ(posted["share_history"], false);

    // Signed out: the invite without a verdict on the viewer (and without its token or choices).
    signedOut = true;
    signedIn = test::DevBackendAccount{};
    const std::optional<Json> open = test::waitForTask(service.resolveInviteToken(token));
    ASSERT_TRUE(open);
    EXPECT_EQ((*open)["team_name"], "Acme");
    EXPECT_EQ((*open)["inviter_name"], "Owner");
    EXPECT_EQ((*open)["status"], "pending");
    EXPECT_TRUE((*open)["addressed_to_viewer"].is_null());
    EXPECT_TRUE((*open)["token"].is_null());
    EXPECT_FALSE(open->contains("group_ids"));
    signedOut = false;
    // Signed in: for the invitee by address (any case), not for anyone else.
    signedIn = member;
    EXPECT_EQ((*test::waitForTask(service.resolveInviteToken(token)))["addressed_to_viewer"], false);
    signedIn = newcomer;
    EXPECT_EQ((*test::waitForTask(service.resolveInviteToken(token)))["addressed_to_viewer"], true);
    EXPECT_FALSE(test::waitForTask(service.resolveInviteToken(QStringLiteral("unknown-token"))));

    // Accepting joins the workspace and the named group, with history from the day of joining.
    ASSERT_EQ(test::waitForTask(service.acceptInvite(inviteId))["success"], true);
    EXPECT_TRUE(teamsMembershipFind(members(), newcomer.userId)->historyVisibleFrom);
    const auto inGroup = backend->store().teamMembers(group.id);
    EXPECT_TRUE(std::any_of(inGroup.cbegin(), inGroup.cend(),
                            [&](const auto& entry) { return entry.first == newcomer.userId; }));
    EXPECT_EQ((*test::waitForTask(service.resolveInviteToken(token)))["status"], "accepted");
}

TEST_F(TeamMembershipTest, TeamChangesAndRolesAreForOwnersAndAdmins)
{
    signedIn = member;
    EXPECT_FALSE(test::waitForTask(service.setTeamMissionDoc(workspace, QStringLiteral("doc-1"))));
    EXPECT_FALSE(test::waitForTask(service.updateTeamName(workspace, QStringLiteral("Mine"))));
    EXPECT_EQ(test::waitForTask(service.updateMemberRole(workspace, admin.userId, QStringLiteral("member")))["success"], false);

    signedIn = admin;
    EXPECT_TRUE(test::waitForTask(service.setTeamMissionDoc(workspace, QStringLiteral("doc-1"))));
    EXPECT_TRUE(test::waitForTask(service.updateTeamName(workspace, QStringLiteral("Acme Two"))));
    EXPECT_FALSE(test::waitForTask(service.updateTeamName(workspace, QStringLiteral("  "))));
    std::optional<Team> team = test::waitForTask(service.getTeamById(workspace));
    EXPECT_EQ(team->missionDocId, QStringLiteral("doc-1"));
    EXPECT_EQ(team->name, QStringLiteral("Acme Two"));
    EXPECT_TRUE(test::waitForTask(service.setTeamMissionDoc(workspace, std::nullopt)));
    EXPECT_EQ(test::waitForTask(service.getTeamById(workspace))->missionDocId, std::nullopt);

    // Roles: admins may not make admins or touch the owner; unknown roles are refused.
    EXPECT_EQ(test::waitForTask(service.updateMemberRole(workspace, member.userId, QStringLiteral("admin")))["success"], false);
    EXPECT_EQ(test::waitForTask(service.updateMemberRole(workspace, owner.userId, QStringLiteral("member")))["success"], false);
    EXPECT_EQ(test::waitForTask(service.updateMemberRole(workspace, member.userId, QStringLiteral("boss")))["success"], false);
    EXPECT_EQ(test::waitForTask(service.updateMemberRole(workspace, member.userId, QStringLiteral("guest")))["success"], true);
    EXPECT_EQ(teamsMembershipFind(members(), member.userId)->role, TeamMemberRole::guest);
    EXPECT_TRUE(memberEvents(member.userId).contains(member.userId));
}

TEST_F(TeamMembershipTest, MembersOfManyTeamsOnlyForTheCallersTeams)
{
    const QString elsewhere = backend->createTeam(QStringLiteral("Else"), QStringLiteral("company"), newcomer.userId);
    signedIn = member;
    const auto byTeam = test::waitForTask(service.getMembersForTeams({workspace, elsewhere}));
    EXPECT_EQ(byTeam.value(workspace).size(), 3);
    EXPECT_TRUE(byTeam.value(elsewhere).isEmpty());
}

TEST_F(TeamMembershipTest, TeamStateLivesInTheStore)
{
    ASSERT_FALSE(test::waitForTask(service.setModule(workspace, QStringLiteral("goals"), true)).isEmpty());
    EXPECT_EQ(test::waitForTask(service.deleteTeam(workspace))["success"], true);
    EXPECT_EQ(test::waitForTask(service.getTeamById(workspace)), std::nullopt);
    // A second stand-in starts clean: nothing is kept outside its own store.
    test::DevBackendFixture other;
    const auto otherOwner = other.createAccount(QStringLiteral("owner@example.com"), QStringLiteral("Owner"));
    const QString otherTeam = other->createTeam(QStringLiteral("Other"), QStringLiteral("company"), otherOwner.userId);
    EXPECT_FALSE(other->store().meta(QStringLiteral("team_settings:") + workspace));
    EXPECT_TRUE(backend->store().meta(QStringLiteral("team_settings:") + workspace));
    EXPECT_FALSE(other->store().meta(QStringLiteral("team_settings:") + otherTeam));
}

} // namespace tolvik
