#include "services/session/account_session.h"

#include "models/teams/my_teams.h"
#include "services/auth/process_sign_in.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/teams/team_event_feed.h"
#include "services/teams/team_service.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "services/session/process_context.h"
#include "utils/async/completer.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvik {
namespace {

QStringList teamSessionMemberNames(const TeamsWithRoles& teams)
{
    QStringList names;
    for (const Team& team : teams.teams)
        names << team.name;
    return names;
}

class TeamSessionMembersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ada = process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bob = process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        adaTeam = process.backend()->createTeam(QStringLiteral("Ada's crew"), QStringLiteral("team"), ada.userId);
        bobTeam = process.backend()->createTeam(QStringLiteral("Bob's crew"), QStringLiteral("team"), bob.userId);
    }

    test::TestProcessContext process;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    QString adaTeam;
    QString bobTeam;
};

// Each session's team events come from its own inbox, over its own gateway: a membership change
// of Ada's reaches Ada's listeners only, and an event routed by Bob's router reaches Bob's only.
TEST_F(TeamSessionMembersTest, TeamEventsOfOneAccountReachThatSessionsFeedOnly)
{
    test::TestSession adaSession(process, ada);
    test::TestSession bobSession(process, bob);
    ASSERT_NE(&adaSession.session().teamEvents(), &bobSession.session().teamEvents());

    std::vector<TeamEvent> adaHeard;
    std::vector<TeamEvent> bobHeard;
    const auto stopAda = adaSession.session().teamEvents().listenTeamEvents(
        [&](const TeamEvent& event) { adaHeard.push_back(event); });
    const auto stopBob = bobSession.session().teamEvents().listenTeamEvents(
        [&](const TeamEvent& event) { bobHeard.push_back(event); });
    // Listening starts each session's router over its own gateway.
    ASSERT_TRUE(test::pumpUntil([&] {
        return adaSession.session().gateway().isConnected() && bobSession.session().gateway().isConnected();
    }));

    bobSession.session().inboxRouter().route(QStringLiteral("team.member"), QStringLiteral("team"),
                                             Json{{"team_id", "from-bobs-router"}}, bob.userId);
    process.backend()->publishInbox(ada.userId, QStringLiteral("team.member"), QStringLiteral("team"),
                                    Json{{"team_id", adaTeam.toStdString()}, {"user_id", ada.userId.toStdString()}});
    ASSERT_TRUE(test::pumpUntil([&] { return !adaHeard.empty(); }));
    process.backend()->publishInbox(bob.userId, QStringLiteral("team.invite"), QStringLiteral("team"),
                                    Json{{"team_id", bobTeam.toStdString()}});
    ASSERT_TRUE(test::pumpUntil([&] { return bobHeard.size() >= 2; }));
    test::pumpUntil([] { return false; }, 100);

    ASSERT_EQ(adaHeard.size(), 1u);
    EXPECT_EQ(adaHeard[0].kind, QStringLiteral("team.member"));
    EXPECT_EQ(adaHeard[0].data.value("team_id", ""), adaTeam.toStdString());
    ASSERT_EQ(bobHeard.size(), 2u);
    EXPECT_EQ(bobHeard[0].data.value("team_id", ""), "from-bobs-router");
    EXPECT_EQ(bobHeard[1].kind, QStringLiteral("team.invite"));
    stopAda();
    stopBob();
}

// A session's team service asks as its own user, and keeps what it reads in its own cache.
TEST_F(TeamSessionMembersTest, EachSessionsTeamServiceAnswersForItsOwnUser)
{
    test::TestSession adaSession(process, ada);
    test::TestSession bobSession(process, bob);
    EXPECT_NE(&adaSession.session().teams(), &bobSession.session().teams());
    EXPECT_EQ(adaSession.session().teams().currentUserId(), ada.userId);

    const QStringList adaNames = teamSessionMemberNames(test::waitForTask(adaSession.session().teams().getMyTeams()));
    const QStringList bobNames = teamSessionMemberNames(test::waitForTask(bobSession.session().teams().getMyTeams()));
    EXPECT_TRUE(adaNames.contains(QStringLiteral("Ada's crew"))) << adaNames.join(u',').toStdString();
    EXPECT_FALSE(adaNames.contains(QStringLiteral("Bob's crew")));
    EXPECT_TRUE(bobNames.contains(QStringLiteral("Bob's crew"))) << bobNames.join(u',').toStdString();
    EXPECT_FALSE(bobNames.contains(QStringLiteral("Ada's crew")));
}

// A session's team calls over the JSON client speak with that session's token, never with the
// process's sign-in (here Ada's, while Bob's session asks).
TEST_F(TeamSessionMembersTest, EachSessionsTeamJsonCallsCarryItsOwnToken)
{
    test::TestSession adaSession(process, ada);
    test::TestSession bobSession(process, bob);
    const std::optional<QString> adaToken = adaSession.session().credentials().currentToken();
    const std::optional<QString> bobToken = bobSession.session().credentials().currentToken();
    ASSERT_TRUE(adaToken && bobToken);
    ASSERT_NE(*adaToken, *bobToken);
    const std::shared_ptr<void> processSignIn = process_sign_in::showTokenSource([adaToken] { return adaToken; });

    const QString words = QStringLiteral("/api/v1/teams/") + bobTeam + QStringLiteral("/words");
    process.backend()->clearRequestLog();
    try {
        (void)test::waitForTask(bobSession.session().teams().getTranscriptWords(bobTeam));
    } catch (const BackendApiException&) {
        // What the stand-in answers does not matter here; what was sent does.
    }
    const auto sent = process.backend()->requestsTo(words, "GET");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].bearerToken(), bobToken->toUtf8());
}

// A request can wait on its token (a refresh that is out) while the account's session, and so the
// team service, ends: the token that comes late is dropped and nothing is sent in its name.
TEST_F(TeamSessionMembersTest, ARequestWhoseServiceEndedWhileItsTokenWasOutSendsNothing)
{
    test::TestSession adaSession(process, ada);
    AccountSession& session = adaSession.session();
    Completer<std::optional<QString>> refresh;
    TeamServiceOptions options;
    options.transport = &session.process().transport;
    options.cache = &session.teamCache();
    options.currentUserId = [id = ada.userId]() -> std::optional<QString> { return id; };
    options.accessToken = [refresh] { return refresh.task(); };
    auto teams = std::make_unique<TeamService>(options);
    process.backend()->clearRequestLog();
    QCoro::Task<TeamsWithRoles> asking = teams->getMyTeams();
    teams.reset();
    refresh.complete(session.credentials().currentToken());
    EXPECT_THROW(test::waitForTask(std::move(asking)), BackendApiException);
    EXPECT_TRUE(process.backend()->requestsTo(QStringLiteral("/api/v1/teams/mine")).isEmpty());
}

} // namespace
} // namespace tolvik
