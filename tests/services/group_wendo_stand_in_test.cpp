#include "models/agents/group_wendo.h"
#include "services/auth/process_sign_in.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/documents/document_service.h"
#include "store.h"
#include "support/fixtures/teams_backend_fixture.h"
#include "utils/time/clock.h"

#include <gtest/gtest.h>

namespace tolvik {

// Alice owns Acme with the group Ops (Alice and Bob in it); Carol is only in Acme.
class GroupWendoStandInTest : public test::TeamsBackendTest
{
protected:
    void SetUp() override
    {
        TeamsBackendTest::SetUp();
        loadBackendEnvironment();
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        carol = backend.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        backend->store().setTeamMember(acme, bob.userId, QStringLiteral("member"), 1714557600000000);
        backend->store().setTeamMember(acme, carol.userId, QStringLiteral("member"), 1714557600000000);
        backend->store().insertTeam(devbackend::TeamRecord{QStringLiteral("ops"), QStringLiteral("Ops"),
                                                           QStringLiteral("company"), acme, alice.userId, 1714557600000000});
        backend->store().setTeamMember(QStringLiteral("ops"), alice.userId, QStringLiteral("admin"), 1714557600000000);
        backend->store().setTeamMember(QStringLiteral("ops"), bob.userId, QStringLiteral("member"), 1714557600000000);
        signedIn = alice;
    }

    GroupWendoInfo readOps(const test::DevBackendAccount& who)
    {
        signedIn = who;
        TeamService teams{signedInOptions()};
        return GroupWendoInfo::fromJson(test::waitForTask(teams.readGroup(acme, QStringLiteral("ops"))));
    }

    test::DevBackendAccount alice;
    test::DevBackendAccount bob;
    test::DevBackendAccount carol;
    QString acme;
};

TEST_F(GroupWendoStandInTest, AWorkspaceAgentMadeWithTheGroupsTeamIdBecomesItsAssistant)
{
    EXPECT_EQ(readOps(alice), (GroupWendoInfo{std::nullopt, true}));
    // A workspace member outside the group may read it but not add one.
    EXPECT_EQ(readOps(carol), (GroupWendoInfo{std::nullopt, false}));

    signedIn = bob;
    const BackendJsonClient client(process_sign_in::tokenSource());
    const Json created = test::waitForTask(
        client.post(QStringLiteral("/chat/agents"), Json{{"display_name", "Ops's Wendo"}, {"kind", "workspace"}, {"team_id", "ops"}}));
    const QString actorId = QString::fromStdString(created["actor_id"].get<std::string>());

    const GroupWendoInfo forBob = readOps(bob);
    ASSERT_TRUE(forBob.wendo);
    EXPECT_EQ(forBob.wendo->actorId, actorId);
    EXPECT_EQ(forBob.wendo->name, QStringLiteral("Ops's Wendo"));
    EXPECT_EQ(forBob.wendo->brief, std::nullopt);
    EXPECT_TRUE(forBob.wendo->canConfigure); // its creator
    EXPECT_FALSE(forBob.canAddWendo);
    const GroupWendoInfo forCarol = readOps(carol);
    ASSERT_TRUE(forCarol.wendo);
    EXPECT_FALSE(forCarol.wendo->canConfigure);
    EXPECT_TRUE(readOps(alice).wendo->canConfigure); // the group's admin

    // Outside the workspace the group is not found.
    const test::DevBackendAccount dave = backend.createAccount(QStringLiteral("dave@example.com"), QStringLiteral("Dave"));
    signedIn = dave;
    TeamService teams{signedInOptions()};
    EXPECT_THROW(test::waitForTask(teams.readGroup(acme, QStringLiteral("ops"))), std::exception);
}

TEST_F(GroupWendoStandInTest, ADocumentsDiscussionRoomIsMadeOnceAndJoinedByLaterMembers)
{
    DocumentService documents{process_sign_in::tokenSource(), [] { return process_sign_in::userId(); }, Clock::instance()};
    const Document page = test::waitForTask(documents.createDocument(QString(), acme, QStringLiteral("Plan")));
    const QString room = test::waitForTask(documents.openDiscussionRoom(page.id));
    EXPECT_FALSE(room.isEmpty());
    EXPECT_EQ(test::waitForTask(documents.openDiscussionRoom(page.id)), room);
    signedIn = bob;
    EXPECT_EQ(test::waitForTask(documents.openDiscussionRoom(page.id)), room);
    EXPECT_TRUE(backend->store().isParticipant(room, bob.userId));

    const test::DevBackendAccount dave = backend.createAccount(QStringLiteral("dave@example.com"), QStringLiteral("Dave"));
    signedIn = dave;
    // Outside the team the page is not found: the documents' own refusal.
    try {
        test::waitForTask(documents.openDiscussionRoom(page.id));
        ADD_FAILURE() << "an outsider opened the room";
    } catch (const DocumentRequestException& refusal) {
        EXPECT_EQ(refusal.statusCode(), 404);
    }

    // An answer without a room id is a failure, not an empty room.
    signedIn = alice;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/documents/") + page.id + QStringLiteral("/room"),
                           devbackend::ScriptedAnswer::json(200, Json::object()));
    try {
        (void)test::waitForTask(documents.openDiscussionRoom(page.id));
        ADD_FAILURE() << "expected a failure";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "No discussion room returned");
    }
}

} // namespace tolvik
