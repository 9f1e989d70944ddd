#include "support/fakes/fake_clock.h"
#include "support/main_thread_gaps.h"
#include "support/fixtures/teams_backend_fixture.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tolvik {

namespace {

Json teamsServiceTeam(const char* id, const char* type, const Json& parent, const Json& role)
{
    Json team{{"id", id},
              {"name", std::string("Team ") + id},
              {"team_type", type},
              {"created_by", "u1"},
              {"created_at", "2024-05-01T10:00:00Z"},
              {"updated_at", "2024-05-01T10:00:00Z"},
              {"my_role", role}};
    if (!parent.is_discarded())
        team["parent_team_id"] = parent;
    return team;
}

} // namespace

class TeamServiceTest : public test::TeamsBackendTest
{
protected:
    void SetUp() override
    {
        TeamsBackendTest::SetUp();
        loadBackendEnvironment();
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        signedIn = alice;
        backend->clearRequestLog();
    }

    test::DevBackendAccount alice;
    test::DevBackendAccount bob;
    TeamService service{signedInOptions()};
};

// A long list of teams is read and freed without holding the main thread.
TEST_F(TeamServiceTest, ALargeTeamListKeepsTheMainThreadTurning)
{
    const test::SlowAnswer big
        = test::answerSlowToParse(Json{{"teams", Json::array({teamsServiceTeam("W", "company", nullptr, "owner")})}});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/teams/mine"), {200, {}, big.text});
    TeamsWithRoles mine;
    qint64 longestMs = 0;
    {
        const test::MainThreadGaps gaps;
        mine = test::waitForTask(service.getMyTeams());
        longestMs = gaps.longestMs();
    }
    std::printf("[ my teams ] %lld KB, parse on the main thread %lld ms, longest main-thread gap %lld ms\n",
                qint64(big.text.size() / 1024), qint64(big.parseOnMainMs), qint64(longestMs));
    ASSERT_EQ(mine.teams.size(), 1);
    EXPECT_EQ(mine.teams.first().id, QStringLiteral("W"));
    EXPECT_LT(longestMs, big.parseOnMainMs / 2);
}

// The other long team reads likewise: one team, its sub-teams, its members, the members of many
// teams and the groups' pages are each parsed, read and freed off the main thread.
TEST_F(TeamServiceTest, LargeTeamReadsKeepTheMainThreadTurning)
{
    struct Read
    {
        const char* name;
        QString path;
        Json fields;
        std::function<QCoro::Task<int>()> call; // how many records the caller got
    };
    const Json member{{"id", "tm-1"}, {"user_id", "u1"}, {"role", "member"}, {"team_id", "W"},
                      {"joined_at", "2024-05-01T10:00:00Z"}};
    const QList<Read> reads = {
        {"team", QStringLiteral("/api/v1/teams/W"), teamsServiceTeam("W", "company", nullptr, "owner"),
         [&]() -> QCoro::Task<int> { co_return (co_await service.getTeamById(QStringLiteral("W"))) ? 1 : 0; }},
        {"sub-teams", QStringLiteral("/api/v1/teams/W/sub-teams"),
         Json{{"teams", Json::array({teamsServiceTeam("S", "team", "W", "member")})}},
         [&]() -> QCoro::Task<int> { co_return int((co_await service.getSubTeams(QStringLiteral("W"))).size()); }},
        {"members", QStringLiteral("/api/v1/teams/W/members"), Json{{"members", Json::array({member})}},
         [&]() -> QCoro::Task<int> { co_return int((co_await service.getTeamMembers(QStringLiteral("W"))).size()); }},
        {"members of teams", QStringLiteral("/api/v1/teams/members"),
         Json{{"members", {{"W", Json::array({member, member})}}}},
         [&]() -> QCoro::Task<int> {
             QStringList teamIds{QStringLiteral("W")};
             co_return int((co_await service.getMembersForTeams(std::move(teamIds))).value(QStringLiteral("W")).size());
         }},
    };
    for (const Read& read : reads) {
        SCOPED_TRACE(read.name);
        const test::SlowAnswer big = test::answerSlowToParse(read.fields);
        backend->overrideRoute("GET", read.path, {200, {}, big.text});
        // A third: copying or freeing the answer on the main thread costs about that much.
        const qint64 bound = big.parseOnMainMs / 3;
        const test::WatchedCall<int> watched = test::watchMainThreadUnder(read.name, big, bound, read.call);
        EXPECT_EQ(watched.result, read.name == std::string("members of teams") ? 2 : 1);
        EXPECT_LT(watched.longestGapMs, bound);
    }
}

TEST_F(TeamServiceTest, MyTeamsDropGroupsButKeepTheirRoles)
{
    const Json body{{"teams",
                     Json::array({teamsServiceTeam("W", "company", nullptr, "owner"),
                                  teamsServiceTeam("G", "company", "W", "admin"),
                                  teamsServiceTeam("P", "personal", Json(Json::value_t::discarded), "owner"),
                                  teamsServiceTeam("N", "company", Json(Json::value_t::discarded), 3)})}};
    backend->overrideRoute("GET", QStringLiteral("/api/v1/teams/mine"), devbackend::ScriptedAnswer::json(200, body));
    const TeamsWithRoles mine = test::waitForTask(service.getMyTeams());
    QStringList ids;
    for (const Team& team : mine.teams)
        ids << team.id;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("W"), QStringLiteral("P"), QStringLiteral("N")}));
    EXPECT_EQ(mine.rolesByTeamId.value(QStringLiteral("G")), QStringLiteral("admin"));
    EXPECT_FALSE(mine.rolesByTeamId.contains(QStringLiteral("N")));
    const QList<devbackend::HttpRequest> requests = backend->requestsTo(QStringLiteral("/api/v1/teams/mine"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().header("Authorization"), "Bearer " + alice.accessToken.toUtf8());

    signedOut = true;
    const TeamsWithRoles nobody = test::waitForTask(service.getMyTeams());
    EXPECT_TRUE(nobody.teams.isEmpty());
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/teams/mine")).size(), 1);
}

TEST_F(TeamServiceTest, TheStandInServesTheSignedInUsersTeamsAndMembers)
{
    const QString workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
    backend->addTeamMember(workspace, bob.userId, QStringLiteral("member"));
    const TeamsWithRoles mine = test::waitForTask(service.getMyTeams());
    ASSERT_FALSE(mine.teams.isEmpty());
    EXPECT_EQ(mine.rolesByTeamId.value(workspace), QStringLiteral("owner"));
    const QList<TeamMember> members = test::waitForTask(service.getTeamMembers(workspace));
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(test::waitForTask(service.getTeamById(workspace))->name, QStringLiteral("Acme"));

    // Unknown teams are 404s: nothing and an empty list; a 500 is a client error.
    EXPECT_EQ(test::waitForTask(service.getTeamById(QStringLiteral("nope"))), std::nullopt);
    EXPECT_TRUE(test::waitForTask(service.getTeamMembers(QStringLiteral("nope"))).isEmpty());
    backend->overrideRoute("GET", QStringLiteral("/api/v1/teams/x/members"), devbackend::ScriptedAnswer::json(500, Json()));
    try {
        test::waitForTask(service.getTeamMembers(QStringLiteral("x")));
        ADD_FAILURE() << "a 500 must throw";
    } catch (const TeamClientError& error) {
        EXPECT_STREQ(error.what(), "GET /teams/x/members failed: 500");
    }
}

TEST_F(TeamServiceTest, AcceptInviteTellsAWrongAccountApart)
{
    const QString path = QStringLiteral("/api/v1/invites/i1/accept");
    backend->overrideRoute("POST", path,
                           devbackend::ScriptedAnswer::json(
                               403, Json{{"detail", {{"code", "invite_for_another_account"}, {"message", "Wrong account"}}}}));
    const Json wrong = test::waitForTask(service.acceptInvite(QStringLiteral("i1")));
    EXPECT_EQ(wrong["success"], false);
    EXPECT_EQ(wrong["error"], "Wrong account");
    EXPECT_EQ(wrong["wrongAccount"], true);

    backend->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(400, Json{{"detail", "Expired"}}));
    const Json plain = test::waitForTask(service.acceptInvite(QStringLiteral("i1")));
    EXPECT_EQ(plain["error"], "Expired");
    EXPECT_EQ(plain["wrongAccount"], false);

    backend->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(403, Json{{"detail", {{"code", "nope"}}}}));
    EXPECT_EQ(test::waitForTask(service.acceptInvite(QStringLiteral("i1")))["wrongAccount"], false);

    signedOut = true;
    EXPECT_EQ(test::waitForTask(service.acceptInvite(QStringLiteral("i1")))["error"], "Not logged in");
}

TEST_F(TeamServiceTest, InvitationsRunThroughTheStandIn)
{
    const QString workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
    CreateInviteOptions invite;
    invite.inviteeEmail = QStringLiteral("bob@example.com");
    const Json sent = test::waitForTask(service.createInvite(workspace, invite));
    ASSERT_EQ(sent["success"], true);
    const Json body = test::teamsRequestBody(backend->requestsTo(QStringLiteral("/api/v1/teams/") + workspace + QStringLiteral("/invites")).first());
    EXPECT_EQ(body, (Json{{"email_or_username", "bob@example.com"}, {"role", "member"}, {"message", nullptr}}));
    const QString inviteId = QString::fromStdString(sent["invite"]["id"].get<std::string>());
    EXPECT_EQ(test::waitForTask(service.getTeamInvites(workspace)).size(), 1);

    // Alice cannot take Bob's invitation; Bob can.
    const Json refused = test::waitForTask(service.acceptInvite(inviteId));
    EXPECT_EQ(refused["wrongAccount"], true);
    signedIn = bob;
    EXPECT_EQ(test::waitForTask(service.getMyInvites()).size(), 1);
    const Json accepted = test::waitForTask(service.acceptInvite(inviteId));
    EXPECT_EQ(accepted["success"], true);
    EXPECT_EQ(accepted["teamId"], workspace.toStdString());
    EXPECT_TRUE(test::waitForTask(service.getTeamInvites(workspace)).isEmpty());
}

TEST_F(TeamServiceTest, CreateTeamSendsOnlyWhatWasGivenAndOnly201Succeeds)
{
    const Json created = test::waitForTask(service.createTeam(QStringLiteral("Acme"), std::nullopt, QString(), TeamType::company));
    EXPECT_EQ(created["success"], true);
    EXPECT_TRUE(created["team_id"].is_string());
    EXPECT_EQ(test::teamsRequestBody(backend->requestsTo(QStringLiteral("/api/v1/teams"), "POST").first()),
              (Json{{"name", "Acme"}, {"team_type", "company"}}));

    backend->overrideRoute("POST", QStringLiteral("/api/v1/teams"), devbackend::ScriptedAnswer::json(200, Json{{"id", "t"}}));
    const Json notCreated = test::waitForTask(service.createTeam(QStringLiteral("B"), std::nullopt, QString(), TeamType::family));
    EXPECT_EQ(notCreated["success"], false);
    EXPECT_EQ(notCreated["error"], "Failed to create team");
}

TEST_F(TeamServiceTest, MembersForManyTeamsGoInChunksOf200)
{
    QStringList ids;
    for (int i = 0; i < 450; ++i)
        ids << QStringLiteral("t%1").arg(i);
    const Json member{{"id", "m1"}, {"team_id", "t1"}, {"user_id", "u1"}, {"joined_at", "2024-05-01T10:00:00Z"}};
    backend->overrideRoute("GET", QStringLiteral("/api/v1/teams/members"),
                           devbackend::ScriptedAnswer::json(200, Json{{"members", {{"t1", {member}}}}}));
    backend->overrideRoute("GET", QStringLiteral("/api/v1/teams/members"),
                           devbackend::ScriptedAnswer::json(200, Json{{"members", Json::object()}}));
    backend->overrideRoute("GET", QStringLiteral("/api/v1/teams/members"),
                           devbackend::ScriptedAnswer::json(200, Json{{"members", Json::object()}}));
    const auto members = test::waitForTask(service.getMembersForTeams(ids));
    const auto requests = backend->requestsTo(QStringLiteral("/api/v1/teams/members"));
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].query.count(QStringLiteral("team_ids=")), 200);
    EXPECT_EQ(requests[1].query.count(QStringLiteral("team_ids=")), 200);
    EXPECT_EQ(requests[2].query.count(QStringLiteral("team_ids=")), 50);
    EXPECT_EQ(members.size(), 450);
    EXPECT_EQ(members.value(QStringLiteral("t1")).size(), 1);
    EXPECT_TRUE(members.value(QStringLiteral("t2")).isEmpty());
}

TEST_F(TeamServiceTest, ServerCallsAnswerTheirSentences)
{
    const QString workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
    const QString base = QStringLiteral("/api/v1/teams/") + workspace + QStringLiteral("/server");
    backend->overrideRoute("POST", base + QStringLiteral("/start"), devbackend::ScriptedAnswer::json(402, Json()));
    EXPECT_EQ(test::waitForTask(service.startServer(workspace))["error"], "Insufficient credits");
    backend->overrideRoute("POST", base + QStringLiteral("/start"), devbackend::ScriptedAnswer::json(500, Json()));
    EXPECT_EQ(test::waitForTask(service.startServer(workspace))["error"], "HTTP 500");
    backend->overrideRoute("POST", base + QStringLiteral("/stop"), devbackend::ScriptedAnswer::json(402, Json()));
    EXPECT_EQ(test::waitForTask(service.stopServer(workspace))["error"], "HTTP 402");

    ServerConfigChanges changes;
    changes.aiModelName = QStringLiteral("gpt");
    EXPECT_TRUE(test::waitForTask(service.updateServerConfig(workspace, changes)));
    EXPECT_EQ(test::teamsRequestBody(backend->requestsTo(base, "PUT").first()), (Json{{"ai_model_name", "gpt"}}));
    const std::optional<Json> config = test::waitForTask(service.getServerConfig(workspace));
    ASSERT_TRUE(config);
    EXPECT_EQ((*config)["ai_model_name"], "gpt");
}

TEST_F(TeamServiceTest, LargeServerAnswersAreParsedOffTheMainThread)
{
    const QString workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
    const QString base = QStringLiteral("/api/v1/teams/") + workspace + QStringLiteral("/server");
    const test::SlowAnswer big = test::answerSlowToParse(Json{{"server_status", "online"}, {"ai_model_name", "gpt"}});
    backend->overrideRoute("POST", base + QStringLiteral("/start"), {200, {{"Content-Type", "application/json"}}, big.text});
    backend->overrideRoute("GET", base, {200, {{"Content-Type", "application/json"}}, big.text});
    Json started;
    std::optional<Json> config;
    qint64 startMs = 0;
    qint64 configMs = 0;
    {
        const test::MainThreadGaps gaps;
        started = test::waitForTask(service.startServer(workspace));
        startMs = gaps.longestMs();
    }
    {
        const test::MainThreadGaps gaps;
        config = test::waitForTask(service.getServerConfig(workspace));
        configMs = gaps.longestMs();
    }
    std::printf("[ workspace server ] %lld KB, parse on the main thread %lld ms, longest main-thread gap %lld ms "
                "(start) %lld ms (config)\n",
                qint64(big.text.size() / 1024), qint64(big.parseOnMainMs), qint64(startMs), qint64(configMs));
    EXPECT_EQ(started["server_status"], "online");
    ASSERT_TRUE(config);
    EXPECT_EQ((*config)["ai_model_name"], "gpt");
    EXPECT_LT(startMs, big.parseOnMainMs / 2);
    EXPECT_LT(configMs, big.parseOnMainMs / 2);
    destroyOnPool(std::move(started));
    destroyOnPool(std::move(config));
}

TEST_F(TeamServiceTest, ServerAddressPrefersANonBlankCloudBackend)
{
    AppConstants::loadEnvironment({{QStringLiteral("BACKEND_URL"), url}, {QStringLiteral("CLOUD_BACKEND_URL"), QStringLiteral("  ")}});
    EXPECT_EQ(TeamService::serverBaseUrl(), url);
    AppConstants::loadEnvironment({{QStringLiteral("CLOUD_BACKEND_URL"), QStringLiteral("https://cloud.example/")}});
    EXPECT_EQ(TeamService::serverBaseUrl(), QStringLiteral("https://cloud.example"));
    AppConstants::unloadEnvironmentForTesting();
    EXPECT_THROW(TeamService::serverBaseUrl(), EnvNotInitializedError);
    EXPECT_EQ(test::waitForTask(service.startServer(QStringLiteral("w")))["success"], false);
}

// Provisioning polls on the scheduler, so a fake clock runs its ten minutes.
class TeamProvisioningTest : public TeamServiceTest
{
protected:
    void SetUp() override
    {
        TeamServiceTest::SetUp();
        workspace = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        base = QStringLiteral("/api/v1/teams/") + workspace + QStringLiteral("/server");
        service.setProvisionProgress([this](const QString& text) { progress << text; });
    }

    // Runs provisioning, moving the clock 5 s at a time until it ends.
    Json provision()
    {
        auto result = std::make_shared<std::optional<Json>>();
        auto run = [](TeamService* s, QString id, std::shared_ptr<std::optional<Json>> out) -> QCoro::Task<void> {
            *out = co_await s->provisionServer(id);
        };
        spawn(run(&service, workspace, result), "test.provision");
        test::teamsWiringSpinUntil([&] { return result->has_value() || progress.size() >= 2; });
        for (int step = 0; step < 400 && !result->has_value(); ++step) {
            const qsizetype polls = backend->requestsTo(base, "GET").size();
            clock.advanceMs(TeamService::kProvisionPollIntervalMs);
            test::teamsWiringSpinUntil([&] { return result->has_value() || backend->requestsTo(base, "GET").size() > polls; }, 500);
            // Let the answer reach the client before time moves on.
            test::teamsWiringSpinUntil([] { return false; }, 3);
        }
        return result->value_or(Json());
    }

    test::FakeClock clock;
    QString workspace;
    QString base;
    QStringList progress;
};

TEST_F(TeamProvisioningTest, FourProvisioningPollsThenOnlineGiveTheProgressTexts)
{
    // The newest override answers first.
    backend->overrideRoute("GET", base,
                           devbackend::ScriptedAnswer::json(200, Json{{"server_status", "online"}, {"server_url", "https://w"},
                                                                      {"success", "x"}}));
    for (int i = 0; i < 4; ++i)
        backend->overrideRoute("GET", base, devbackend::ScriptedAnswer::json(200, Json{{"server_status", "provisioning"}}));
    const Json result = provision();
    const QString postgres = QStringLiteral("Creating Postgres database...");
    EXPECT_EQ(progress, (QStringList{QStringLiteral("Sending provision request..."), QStringLiteral("Creating Fly.io server..."),
                                     postgres, postgres, postgres, postgres, QStringLiteral("Server is online!")}));
    EXPECT_EQ(result["success"], true);
    EXPECT_EQ(result["status"], "online");
    EXPECT_EQ(result["server_url"], "https://w");
}

TEST_F(TeamProvisioningTest, Constant502EndsAfterTenMinutes)
{
    backend->overrideRoute("GET", base, devbackend::ScriptedAnswer{502, {}, "bad gateway", 0, false, false, 0});
    const Json result = provision();
    EXPECT_EQ(result, (Json{{"success", false}, {"error", "Provisioning timed out after 10 minutes"}}));
    EXPECT_EQ(progress.size(), 2);
}

TEST_F(TeamProvisioningTest, RefusedRequestAndServerErrorEndAtOnce)
{
    backend->overrideRoute("POST", base + QStringLiteral("/provision"),
                           devbackend::ScriptedAnswer{409, {}, "busy", 0, false, false, 1});
    EXPECT_EQ(provision(), (Json{{"success", false}, {"error", "HTTP 409: busy"}}));
    EXPECT_TRUE(backend->requestsTo(base, "GET").isEmpty());

    backend->overrideRoute("GET", base, devbackend::ScriptedAnswer::json(200, Json{{"server_status", "error"}}));
    EXPECT_EQ(provision()["error"], "Provisioning failed on server");
}

TEST_F(TeamProvisioningTest, TheStandInBuildsTheServer)
{
    const Json result = provision();
    EXPECT_EQ(result["success"], true);
    EXPECT_EQ(progress.count(QStringLiteral("Creating Postgres database...")), 4);

    // Each server has a secret of its own, none built in.
    const QString first = QString::fromStdString(test::waitForTask(service.getServerConfig(workspace)).value()["server_token"].get<std::string>());
    workspace = backend->createTeam(QStringLiteral("Second"), QStringLiteral("company"), alice.userId);
    base = QStringLiteral("/api/v1/teams/") + workspace + QStringLiteral("/server");
    EXPECT_EQ(test::waitForTask(service.getServerConfig(workspace)).value()["server_token"], nullptr);
    ASSERT_EQ(provision()["success"], true);
    const QString second = QString::fromStdString(test::waitForTask(service.getServerConfig(workspace)).value()["server_token"].get<std::string>());
    EXPECT_GE(first.size(), 24);
    EXPECT_NE(first, second);
}

} // namespace tolvik

namespace tolvik {

namespace {

devbackend::ScriptedAnswer teamsServiceGroupPage(int index, const std::optional<QString>& next)
{
    Json body{{"groups", Json::array({Json{{"id", QStringLiteral("g%1").arg(index).toStdString()}, {"name", "G"}}})}};
    if (next)
        body["next_cursor"] = next->toStdString();
    return devbackend::ScriptedAnswer::json(200, body);
}

} // namespace

// The summaries stop at the page limit and say so; a repeated cursor ends the read without looping.
TEST_F(TeamServiceTest, GroupSummariesStopAtThePageLimitOrARepeatedCursor)
{
    const QString path = QStringLiteral("/api/v1/teams/W/groups");
    for (int i = 0; i < 25; ++i) {
        const QString query = i == 0 ? QStringLiteral("limit=100") : QStringLiteral("limit=100&cursor=p%1").arg(i);
        backend->overrideRoute("GET", path, teamsServiceGroupPage(i, QStringLiteral("p%1").arg(i + 1)), query);
    }
    const GroupSummaryList many = test::waitForTask(service.listGroupSummaries(QStringLiteral("W")));
    EXPECT_TRUE(many.truncated);
    EXPECT_EQ(many.groups.size(), TeamService::kGroupPageLimit);
    EXPECT_EQ(backend->requestsTo(path).size(), TeamService::kGroupPageLimit);
    EXPECT_EQ(many.groups.last().id, QStringLiteral("g19"));

    backend->clearOverrides();
    backend->clearRequestLog();
    backend->overrideRoute("GET", path, teamsServiceGroupPage(0, QStringLiteral("again")), QStringLiteral("limit=100"));
    devbackend::ScriptedAnswer looping = teamsServiceGroupPage(1, QStringLiteral("again"));
    looping.times = 0;
    backend->overrideRoute("GET", path, looping, QStringLiteral("limit=100&cursor=again"));
    const GroupSummaryList looped = test::waitForTask(service.listGroupSummaries(QStringLiteral("W")));
    EXPECT_FALSE(looped.truncated);
    EXPECT_EQ(looped.groups.size(), 2);
    EXPECT_EQ(backend->requestsTo(path).size(), 2);

    backend->clearOverrides();
    backend->overrideRoute("GET", path, teamsServiceGroupPage(0, std::nullopt), QStringLiteral("limit=100"));
    const GroupSummaryList one = test::waitForTask(service.listGroupSummaries(QStringLiteral("W")));
    EXPECT_FALSE(one.truncated);
    EXPECT_EQ(one.groups.size(), 1);
}

} // namespace tolvik
