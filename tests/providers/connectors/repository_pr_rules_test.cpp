#include "api_context.h"
#include "dev_backend.h"
#include "models/common/record_json.h"
#include "providers/connectors/repository_pr_rules_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/features/workspace_source.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class RepositoryPrRulesTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    RepositoryPrRulesTest()
    {
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
        room = backend->createRoom(QStringLiteral("group"), QStringLiteral("CI"), team, me.userId, {me.userId});
        devbackend::standInSetRepositoryPrSettings(backend->store(), team, Json::parse(R"([
            {"repository": "acme/api", "pr_auto_start": false, "pr_results_room_id": null},
            {"repository": "acme/web", "pr_auto_start": false, "pr_results_room_id": null}])"));
        // The window's sign-in: this test's token.
        root.read(sessionTokensProvider).setState(WindowTokens{[this] { return token; }});
    }
    ~RepositoryPrRulesTest() override
    {
        Preferences::instance().remove(RepositoryPrRulesNotifier::cacheKey(me.userId, team));
    }

    RepositoryPrRulesNotifier& holder()
    {
        RepositoryPrRulesNotifier& held = window.read(repositoryPrRulesProvider(team));
        listen(held, &watcher, [](const RepositoryPrRulesState&) {});
        return held;
    }
    int requests(const QByteArray& method)
    {
        return int(backend->requestsTo(QStringLiteral("/api/v1/repositories/pr-settings"), method).size());
    }

    QString team;
    QString room;
    std::optional<QString> userId = me.userId;
    StateContainer root;
    StateContainer window{root,
                          {signedInUserIdProvider.overrideWith([this](Watch&) { return userId; }),
                           repositoryPrRulesProvider.inScope()}};
    QObject watcher;
};

TEST_F(RepositoryPrRulesTest, TheCachedListShowsFirstAndHidesALaterFailure)
{
    Preferences::instance().setString(RepositoryPrRulesNotifier::cacheKey(me.userId, team),
                                      QStringLiteral(R"([{"repository": "acme/cached", "pr_auto_start": true, "pr_results_room_id": "r9"}])"));
    backend->overrideRoute("GET", QStringLiteral("/api/v1/repositories/pr-settings"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    RepositoryPrRulesNotifier& rules = holder();
    ASSERT_TRUE(rules.state().rules);
    EXPECT_EQ(rules.state().rules->value(0).repository, QStringLiteral("acme/cached"));
    ASSERT_TRUE(test::pumpUntil([&] { return requests("GET") == 1; }));
    test::pumpUntil([] { return false; }, 100);
    EXPECT_FALSE(rules.state().failed);
    EXPECT_EQ(rules.state().rules->size(), 1);

    // With nothing cached the failure shows; a later answer replaces it and is kept.
    Preferences::instance().remove(RepositoryPrRulesNotifier::cacheKey(me.userId, team));
    RepositoryPrRulesNotifier fresh(team, me.userId, [this] { return token; });
    backend->overrideRoute("GET", QStringLiteral("/api/v1/repositories/pr-settings"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(fresh.hydrate());
    EXPECT_TRUE(fresh.state().failed);
    EXPECT_FALSE(fresh.state().rules);
    test::waitForTask(fresh.refreshRules());
    EXPECT_FALSE(fresh.state().failed);
    ASSERT_EQ(fresh.state().rules->size(), 2);
    EXPECT_EQ(Json::parse(Preferences::instance().getString(RepositoryPrRulesNotifier::cacheKey(me.userId, team))->toStdString())
                  .dump(),
              R"([{"repository":"acme/api","pr_auto_start":false,"pr_results_room_id":null},{"repository":"acme/web","pr_auto_start":false,"pr_results_room_id":null}])");
}

TEST_F(RepositoryPrRulesTest, AnswersAreReadStrictly)
{
    EXPECT_TRUE(RepositoryPrRulesNotifier::parseRules(Json::object()).isEmpty());
    EXPECT_TRUE(RepositoryPrRulesNotifier::parseRules(Json()).isEmpty());
    const QList<RepositoryPrSettings> skipped = RepositoryPrRulesNotifier::parseRules(
        Json::parse(R"([1, {"repository": 5}, {"pr_auto_start": true}, {"repository": "acme/api"}])"));
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_FALSE(skipped[0].prAutoStart);
    EXPECT_THROW(RepositoryPrRulesNotifier::parseRules(Json::parse(R"([{"repository": "a/b", "pr_auto_start": "yes"}])")),
                 RecordFormatError);
    EXPECT_THROW(RepositoryPrRulesNotifier::parseRules(Json::parse(R"([{"repository": "a/b", "pr_results_room_id": 4}])")),
                 RecordFormatError);

    // An answer without a list is an empty list, not a failure.
    backend->overrideRoute("GET", QStringLiteral("/api/v1/repositories/pr-settings"),
                           devbackend::ScriptedAnswer::json(200, Json{{"repositories", {{"repository", "x"}}}}));
    RepositoryPrRulesNotifier rules(team, me.userId, [this] { return token; });
    test::waitForTask(rules.refreshRules());
    ASSERT_TRUE(rules.state().rules);
    EXPECT_TRUE(rules.state().rules->isEmpty());
    EXPECT_FALSE(rules.state().failed);
}

TEST_F(RepositoryPrRulesTest, ChangesShowAtOnceAndRollBackWithTheirMessage)
{
    RepositoryPrRulesNotifier& rules = holder();
    ASSERT_TRUE(test::pumpUntil([&] { return rules.state().rules && !rules.state().rules->isEmpty(); }));

    Json changes{{"pr_results_room_id", room.toStdString()}, {"pr_auto_start", true}};
    auto saving = test::followTask(rules.update(QStringLiteral("acme/api"), changes));
    EXPECT_TRUE(rules.state().rules->value(0).prAutoStart) << "shown before the answer";
    ASSERT_TRUE(test::pumpUntil([&] { return saving->done; }));
    EXPECT_EQ(Json::parse(backend->requestsTo(QStringLiteral("/api/v1/repositories/pr-settings"), "PUT").last().body.toStdString()).dump(),
              R"({"team_id":")" + team.toStdString() + R"(","repository":"acme/api","pr_results_room_id":")"
                  + room.toStdString() + R"(","pr_auto_start":true})");
    EXPECT_EQ(rules.state().rules->value(0).prResultsRoomId, room);

    // A refusal puts the value back and says why under the repository.
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/repositories/pr-settings"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Only workspace admins can change this."}}));
    test::waitForTask(rules.update(QStringLiteral("acme/api"), Json{{"pr_auto_start", false}}));
    EXPECT_TRUE(rules.state().rules->value(0).prAutoStart);
    EXPECT_EQ(rules.state().errors.value(QStringLiteral("acme/api")), QStringLiteral("Only workspace admins can change this."));

    // The next change clears it; an answer that is no object is a failure of its own.
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/repositories/pr-settings"),
                           devbackend::ScriptedAnswer::json(200, Json::array()));
    auto again = test::followTask(rules.update(QStringLiteral("acme/api"), Json{{"pr_auto_start", false}}));
    EXPECT_FALSE(rules.state().errors.contains(QStringLiteral("acme/api")));
    ASSERT_TRUE(test::pumpUntil([&] { return again->done; }));
    EXPECT_EQ(rules.state().errors.value(QStringLiteral("acme/api")), QStringLiteral("Couldn't save that."));
    EXPECT_TRUE(rules.state().rules->value(0).prAutoStart);

    const int puts = requests("PUT");
    test::waitForTask(rules.update(QStringLiteral("acme/unknown"), Json{{"pr_auto_start", true}}));
    EXPECT_EQ(requests("PUT"), puts);
}

TEST_F(RepositoryPrRulesTest, SignedOutStaysEmptyAndSendsNothing)
{
    userId.reset();
    RepositoryPrRulesNotifier& rules = holder();
    test::pumpUntil([] { return false; }, 100);
    EXPECT_FALSE(rules.state().rules);
    EXPECT_FALSE(rules.state().failed);
    EXPECT_EQ(requests("GET"), 0);
}

} // namespace
} // namespace tolvik
