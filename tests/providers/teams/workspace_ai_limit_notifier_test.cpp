#include "providers/teams/workspace_ai_limit_notifier.h"

#include "api_context.h"
#include "dev_backend.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/teams/team_service.h"
#include "support/pump_until.h"
#include "support/fixtures/teams_backend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {

class WorkspaceAiLimitNotifierTest : public test::TeamsBackendTest
{
protected:
    void SetUp() override
    {
        TeamsBackendTest::SetUp();
        signedIn = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), signedIn.userId);
        backend->addTeamMember(acme, bob.userId, QStringLiteral("member"));
        devbackend::standInSetWorkspaceAi(backend->store(), acme, 750, 5000.0, std::nullopt);
        devbackend::standInSetWorkspaceAiBreakdown(
            backend->store(), acme,
            Json{{"teams", Json::array({Json{{"id", "g1"}, {"name", "Design"}, {"spent_inr", 500}}})},
                 {"people", Json::array()}, {"other_people_inr", 250}});
        teams = std::make_unique<TeamService>(signedInOptions());
    }
    void TearDown() override
    {
        holder.reset();
        teams.reset();
        TeamsBackendTest::TearDown();
    }
    void make(QString userId, std::function<QCoro::Task<WorkspaceAiLimit>(QString)> get = {})
    {
        WorkspaceAiLimitNotifier::Deps deps;
        deps.userId = std::move(userId);
        deps.teams = teams.get();
        deps.preferences = &prefs;
        deps.router = &router;
        deps.onConnect = [this](std::function<void()> opened) {
            onOpen = std::move(opened);
            return std::function<void()>([this] { onOpen = nullptr; });
        };
        deps.get = std::move(get);
        holder = std::make_unique<WorkspaceAiLimitNotifier>(std::move(deps));
    }
    qsizetype limitReads() { return backend->requestsTo(aiLimitPath(), "GET").size(); }
    QString aiLimitPath() const { return QStringLiteral("/api/v1/teams/") + acme + QStringLiteral("/ai-limit"); }
    QString copyKey() const { return WorkspaceAiLimitNotifier::copyKey(signedIn.userId, acme); }
    void tell(const Json& data)
    {
        router.route(QStringLiteral("ai_cap.changed"), QStringLiteral("user:") + signedIn.userId, data, signedIn.userId);
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ChatInboxRouter router{nullptr};
    test::DevBackendAccount bob;
    QString acme;
    std::unique_ptr<TeamService> teams;
    std::unique_ptr<WorkspaceAiLimitNotifier> holder;
    std::function<void()> onOpen;
};

TEST_F(WorkspaceAiLimitNotifierTest, TheLocalCopyShowsFirstThenTheAnswerReplacesAndIsStored)
{
    prefs.setString(copyKey(), QString::fromStdString(
                                   Json{{"workspace_id", acme.toStdString()}, {"spent_inr", 1}, {"ceiling_inr", 10}}.dump()));
    Completer<WorkspaceAiLimit> answer;
    make(signedIn.userId, [&](QString) { return answer.task(); });
    QCoro::Task<void> fetching = holder->fetch(acme);
    ASSERT_TRUE(holder->state().limitOf(acme));
    EXPECT_DOUBLE_EQ(holder->state().limitOf(acme)->spentInr, 1);

    answer.complete(WorkspaceAiLimit::fromJson(Json{{"workspace_id", acme.toStdString()}, {"spent_inr", 20}}));
    test::waitForTask(std::move(fetching));
    EXPECT_DOUBLE_EQ(holder->state().limitOf(acme)->spentInr, 20);
    const std::optional<Json> stored = parseJson(prefs.getString(copyKey()).value_or(QString()));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["spent_inr"], 20.0);
    EXPECT_TRUE(stored->contains("breakdown"));
}

TEST_F(WorkspaceAiLimitNotifierTest, FailuresBecomeTheWorkspacesErrorAndNeverHideARecord)
{
    // An unreadable copy is ignored; nothing is shown until the answer.
    prefs.setString(copyKey(), QStringLiteral("{\"spent_inr\": \"lots\"}"));
    backend->overrideRoute("GET", aiLimitPath(), devbackend::ScriptedAnswer::json(500, Json{{"detail", "Down"}}));
    make(signedIn.userId);
    test::waitForTask(holder->fetch(acme));
    EXPECT_FALSE(holder->state().limitOf(acme));
    EXPECT_EQ(holder->state().errorOf(acme), QStringLiteral("Down"));
    EXPECT_TRUE(holder->state().isOpened(acme));

    backend->clearOverrides();
    test::waitForTask(holder->fetch(acme));
    ASSERT_TRUE(holder->state().limitOf(acme));
    EXPECT_FALSE(holder->state().errorOf(acme));

    backend->overrideRoute("GET", aiLimitPath(), devbackend::ScriptedAnswer::json(200, Json{{"spent_inr", "12"}}));
    test::waitForTask(holder->fetch(acme));
    EXPECT_TRUE(holder->state().limitOf(acme)) << "the record shown stays";
    EXPECT_EQ(holder->state().errorOf(acme), QStringLiteral("Something went wrong. Please try again."));
}

TEST_F(WorkspaceAiLimitNotifierTest, WithoutAUserNoCopyIsReadOrWritten)
{
    prefs.setString(WorkspaceAiLimitNotifier::copyKey(QString(), acme),
                    QString::fromStdString(Json{{"workspace_id", acme.toStdString()}, {"spent_inr", 1}}.dump()));
    Completer<WorkspaceAiLimit> answer;
    make(QString(), [&](QString) { return answer.task(); });
    QCoro::Task<void> fetching = holder->fetch(acme);
    EXPECT_FALSE(holder->state().limitOf(acme));
    answer.complete(WorkspaceAiLimit::fromJson(Json{{"workspace_id", acme.toStdString()}, {"spent_inr", 3}}));
    test::waitForTask(std::move(fetching));
    EXPECT_TRUE(holder->state().limitOf(acme));
    EXPECT_EQ(prefs.keys(), QStringList{WorkspaceAiLimitNotifier::copyKey(QString(), acme)});
}

TEST_F(WorkspaceAiLimitNotifierTest, ASaveShowsItsPreviewKeepsTheBreakdownAndARefusalPutsTheRecordBack)
{
    make(signedIn.userId);
    test::waitForTask(holder->fetch(acme));
    const WorkspaceAiLimit before = *holder->state().limitOf(acme);
    ASSERT_TRUE(before.breakdown);

    // The stand-in's answer carries no breakdown this time.
    Json bare = before.toJson();
    bare["breakdown"] = nullptr;
    bare["limit_inr"] = 2000;
    bare["cap_inr"] = 2000;
    backend->overrideRoute("PATCH", aiLimitPath(), devbackend::ScriptedAnswer::json(200, bare));
    QCoro::Task<void> saving = holder->setLimit(acme, 2000.0);
    EXPECT_EQ(holder->state().limitOf(acme)->capInr, 2000.0) << "the preview shows at once";
    EXPECT_FALSE(holder->state().limitOf(acme)->ceilingBinds);
    test::waitForTask(std::move(saving));
    EXPECT_EQ(holder->state().limitOf(acme)->limitInr, 2000.0);
    EXPECT_EQ(holder->state().limitOf(acme)->breakdown, before.breakdown);
    EXPECT_EQ(test::teamsRequestBody(backend->requestsTo(aiLimitPath(), "PATCH").last()), (Json{{"limit_inr", 2000.0}}));

    const WorkspaceAiLimit saved = *holder->state().limitOf(acme);
    backend->overrideRoute("PATCH", aiLimitPath(),
                           devbackend::ScriptedAnswer::json(422, Json{{"detail", "The limit can't be above the ceiling."}}));
    EXPECT_THROW(test::waitForTask(holder->setLimit(acme, std::nullopt)), std::exception);
    EXPECT_EQ(holder->state().limitOf(acme), saved);
    EXPECT_EQ(test::teamsRequestBody(backend->requestsTo(aiLimitPath(), "PATCH").last()), (Json{{"limit_inr", nullptr}}));
}

TEST_F(WorkspaceAiLimitNotifierTest, EventsFetchOnlyOpenedWorkspacesAndOtherScopesNeverArrive)
{
    make(signedIn.userId);
    tell(Json{{"scope", "workspace"}, {"workspace_id", acme.toStdString()}});
    test::drainEvents();
    EXPECT_EQ(limitReads(), 0) << "not opened yet";

    test::waitForTask(holder->fetch(acme));
    ASSERT_EQ(limitReads(), 1);
    devbackend::standInSetWorkspaceAi(backend->store(), acme, 900, 5000.0, std::nullopt);
    tell(Json{{"scope", "user"}, {"workspace_id", acme.toStdString()}});
    tell(Json{{"workspace_id", acme.toStdString()}});
    test::drainEvents();
    EXPECT_EQ(limitReads(), 1);

    tell(Json{{"scope", "workspace"}, {"workspace_id", acme.toStdString()}});
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().limitOf(acme)->spentInr == 900; }));
    EXPECT_EQ(limitReads(), 2);
}

TEST_F(WorkspaceAiLimitNotifierTest, EveryGatewayOpeningFetchesEveryOpenedWorkspace)
{
    const QString studio = backend->createTeam(QStringLiteral("Studio"), QStringLiteral("company"), signedIn.userId);
    make(signedIn.userId);
    ASSERT_TRUE(onOpen);
    test::waitForTask(holder->fetch(acme));
    // An opened workspace with only an error is refetched too.
    backend->overrideRoute("GET", QStringLiteral("/api/v1/teams/") + studio + QStringLiteral("/ai-limit"),
                           devbackend::ScriptedAnswer::json(503, Json{{"detail", "Busy"}}));
    test::waitForTask(holder->fetch(studio));
    ASSERT_EQ(holder->state().errorOf(studio), QStringLiteral("Busy"));
    backend->clearOverrides();

    onOpen();
    ASSERT_TRUE(test::pumpUntil([&] { return holder->state().limitOf(studio).has_value(); }));
    EXPECT_EQ(limitReads(), 2);
    EXPECT_FALSE(holder->state().errorOf(studio));

    holder->dispose();
    EXPECT_FALSE(onOpen) << "disposing stops listening to openings";
}

} // namespace tolvik
