#include "api_context.h"
#include "dev_backend.h"
#include "providers/connectors/github_app_service_provider.h"
#include "providers/connectors/github_identity_notifier.h"
#include "providers/connectors/github_repositories_notifier.h"
#include "providers/connectors/github_workflow_grants_notifier.h"
#include "providers/connectors/github_workspace_app_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/connectors/github_app_service.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrlQuery>

namespace tolvik {
namespace {

class GitHubStateTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    GitHubStateTest()
    {
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
    }

    GitHubAppService::Deps deps()
    {
        GitHubAppService::Deps d;
        d.accessToken = tokens();
        d.signedInUserId = [this] { return std::optional<QString>(me.userId); };
        d.preferences = &prefs;
        return d;
    }

    int requests(const QString& path, const QByteArray& method = {})
    {
        return int(backend->requestsTo(path, method).size());
    }
    QString lastSearch()
    {
        return QUrlQuery(backend->requestsTo(QStringLiteral("/api/v1/github/repositories")).last().query)
            .queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
    }
    // Held by a listener, as a card would hold it.
    template<typename N>
    N& watched(N& holder)
    {
        listen(holder, &watcher, [](const auto&) {});
        return holder;
    }

    template<typename T>
    QString failureOf(QCoro::Task<T> task)
    {
        try {
            test::waitForTask(std::move(task));
        } catch (const GitHubRequestError& error) {
            return error.message();
        }
        return QStringLiteral("(no failure)");
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    QString team;
    GitHubAppService service{deps()};
    StateContainer root;
    StateContainer window{root,
                          {githubAppServiceProvider.overrideWith([this](StateContainer&) {
                               return std::make_unique<AccountServiceNotifier<GitHubAppService>>(&service);
                           }),
                           githubIdentityProvider.inScope(), githubWorkspaceAppProvider.inScope(),
                           githubWorkspaceRepositoriesProvider.inScope(), githubWorkflowGrantsProvider.inScope()}};
    QObject watcher;
};

TEST_F(GitHubStateTest, IdentitySavesNormalisedLoginsAndRefusesBadOnesLocally)
{
    GitHubIdentityNotifier& holder = watched(window.read(githubIdentityProvider(me.userId)));
    ASSERT_TRUE(test::pumpUntil([&] { return requests(QStringLiteral("/api/v1/github/me"), "GET") == 1; }));

    test::waitForTask(holder.save(QStringLiteral(" @octo ")));
    const QString path = QStringLiteral("/api/v1/github/me");
    EXPECT_EQ(backend->requestsTo(path, "PUT").last().body, QByteArray(R"({"login":"octo"})"));
    EXPECT_EQ(holder.state().identity->login, QStringLiteral("octo"));
    EXPECT_FALSE(holder.state().saving);
    EXPECT_EQ(service.readIdentityCache(me.userId)->login, QStringLiteral("octo"));

    test::waitForTask(holder.save(QStringLiteral("  ")));
    EXPECT_EQ(backend->requestsTo(path, "PUT").last().body, QByteArray(R"({"login":null})"));
    EXPECT_FALSE(holder.state().identity->login);

    EXPECT_EQ(failureOf(holder.save(QStringLiteral("oc--to"))), QStringLiteral("That is not a valid GitHub username."));
    EXPECT_EQ(requests(path, "PUT"), 2);

    backend->overrideRoute("PUT", path, devbackend::ScriptedAnswer::json(503, Json{{"detail", "GitHub is down."}}));
    EXPECT_EQ(failureOf(holder.save(QStringLiteral("octo"))), QStringLiteral("GitHub is down."));
    EXPECT_FALSE(holder.state().saving);
    EXPECT_FALSE(holder.state().identity->login);
}

TEST_F(GitHubStateTest, IdentityStartShowsTheCacheAndYieldsToASave)
{
    service.writeIdentityCache(me.userId, GitHubIdentity{QStringLiteral("cached"), std::nullopt});
    devbackend::ScriptedAnswer slow = devbackend::ScriptedAnswer::json(200, Json{{"login", "stale"}});
    slow.delayMs = 1000;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/github/me"), slow);
    GitHubIdentityNotifier& holder = watched(window.read(githubIdentityProvider(me.userId)));
    EXPECT_EQ(holder.state().identity->login, QStringLiteral("cached"));
    ASSERT_TRUE(test::pumpUntil([&] { return requests(QStringLiteral("/api/v1/github/me"), "GET") == 1; }));

    test::waitForTask(holder.save(QStringLiteral("fresh")));
    clock.advanceMs(1000);
    test::drainEvents();
    test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(holder.state().identity->login, QStringLiteral("fresh"));
}

TEST_F(GitHubStateTest, SearchIsDebouncedAndOnlyTheNewestLands)
{
    Json repositories = Json::array();
    for (const char* name : {"acme/api", "acme/web", "acme/apps"})
        repositories.push_back(Json{{"full_name", name}});
    devbackend::standInSetGitHubRepositories(backend->store(), team, repositories);
    const QString path = QStringLiteral("/api/v1/github/repositories");
    GitHubRepositoriesNotifier& holder = watched(window.read(githubWorkspaceRepositoriesProvider(team)));
    EXPECT_TRUE(holder.state().loading);
    ASSERT_TRUE(test::pumpUntil([&] { return !holder.state().loading; }));
    EXPECT_EQ(holder.state().repositories.size(), 3);

    holder.setQuery(QStringLiteral("a"));
    clock.advanceMs(200);
    holder.setQuery(QStringLiteral(" ap "));
    clock.advanceMs(299);
    test::drainEvents();
    EXPECT_EQ(requests(path), 1);
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return requests(path) == 2 && !holder.state().loading; }));
    EXPECT_EQ(lastSearch(), QStringLiteral("ap"));
    EXPECT_EQ(holder.state().query, QStringLiteral("ap"));
    EXPECT_EQ(holder.state().repositories.size(), 2);

    // An older answer that comes late is dropped.
    devbackend::ScriptedAnswer late = devbackend::ScriptedAnswer::json(
        200, Json{{"repositories", Json::array({Json{{"full_name", "late/one"}}})}});
    late.delayMs = 1000;
    backend->overrideRoute("GET", path, late);
    test::followTask(holder.search(QStringLiteral("old")));
    ASSERT_TRUE(test::pumpUntil([&] { return requests(path) == 3; }));
    test::waitForTask(holder.search(QStringLiteral("web")));
    EXPECT_EQ(holder.state().repositories.size(), 1);
    clock.advanceMs(1000);
    test::pumpUntil([] { return false; }, 150);
    EXPECT_EQ(holder.state().query, QStringLiteral("web"));
    ASSERT_EQ(holder.state().repositories.size(), 1);
    EXPECT_EQ(holder.state().repositories[0].fullName, QStringLiteral("acme/web"));
}

TEST_F(GitHubStateTest, LoadMoreOnlyFromAFinishedPageWithACursor)
{
    Json repositories = Json::array();
    for (int i = 0; i < 150; ++i)
        repositories.push_back(Json{{"full_name", "acme/r" + std::to_string(i)}});
    devbackend::standInSetGitHubRepositories(backend->store(), team, repositories);
    const QString path = QStringLiteral("/api/v1/github/repositories");
    GitHubRepositoriesNotifier& holder = watched(window.read(githubWorkspaceRepositoriesProvider(team)));

    // While the first page loads.
    test::waitForTask(holder.loadMore());
    ASSERT_TRUE(test::pumpUntil([&] { return !holder.state().loading; }));
    EXPECT_EQ(requests(path), 1);
    ASSERT_TRUE(holder.state().next);

    // A failed page keeps what was loaded; retry asks for the same page.
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(500, Json::object()));
    test::waitForTask(holder.loadMore());
    EXPECT_TRUE(holder.state().failed);
    EXPECT_EQ(holder.state().repositories.size(), 100);
    const QString cursor = *holder.state().next;

    auto more = test::followTask(holder.retry());
    test::waitForTask(holder.loadMore()); // while another page loads
    ASSERT_TRUE(test::pumpUntil([&] { return more->done; }));
    EXPECT_EQ(requests(path), 3);
    EXPECT_EQ(QUrlQuery(backend->requestsTo(path).last().query).queryItemValue(QStringLiteral("after")), cursor);
    EXPECT_EQ(holder.state().repositories.size(), 150);
    EXPECT_FALSE(holder.state().next);
    EXPECT_FALSE(holder.state().failed);

    test::waitForTask(holder.loadMore()); // on the last page
    EXPECT_EQ(requests(path), 3);
}

TEST_F(GitHubStateTest, InstallationsRefreshKeepsTheLastKnownAndUnlinks)
{
    devbackend::standInSetGitHubApp(backend->store(), team, Json::parse(R"({"configured": true, "installations": [
        {"id": "l1", "installation_id": 1, "account_login": "acme"}, {"id": "l2", "installation_id": 2, "account_login": "octo"}]})"));
    GitHubWorkspaceAppNotifier& holder = watched(window.read(githubWorkspaceAppProvider(team)));
    EXPECT_TRUE(holder.state().refreshing);
    test::waitForTask(holder.refreshInstallations()); // one runs already: does nothing
    ASSERT_TRUE(test::pumpUntil([&] { return holder.state().data.has_value(); }));
    EXPECT_EQ(requests(QStringLiteral("/api/v1/github/installations")), 1);
    EXPECT_EQ(service.readCache(team), holder.state().data);

    backend->overrideRoute("GET", QStringLiteral("/api/v1/github/installations"),
                           devbackend::ScriptedAnswer::json(500, Json::object()));
    test::waitForTask(holder.refreshInstallations());
    EXPECT_TRUE(holder.state().refreshFailed);
    EXPECT_EQ(holder.state().data->installations.size(), 2);

    test::waitForTask(holder.unlink(QStringLiteral("l1")));
    ASSERT_EQ(holder.state().data->installations.size(), 1);
    EXPECT_EQ(holder.state().data->installations[0].id, QStringLiteral("l2"));
    EXPECT_EQ(service.readCache(team)->installations.size(), 1);
    EXPECT_FALSE(failureOf(holder.unlink(QStringLiteral("gone"))).isEmpty());
    EXPECT_TRUE(holder.state().unlinking.isEmpty());

    const QString url = test::waitForTask(holder.installUrl());
    EXPECT_FALSE(holder.state().installing);
    // The stand-in's page links the account; a refresh then shows it.
    HttpRequest open;
    open.url = QUrl(url);
    EXPECT_EQ(test::waitForTask(HttpTransport::instance().send(open)).status, 200);
    test::waitForTask(holder.refreshInstallations());
    EXPECT_EQ(holder.state().data->installations.size(), 2);
}

TEST_F(GitHubStateTest, GrantsMergeByPermissionAndMarkBusyIds)
{
    GitHubWorkflowGrantsNotifier& holder = watched(window.read(githubWorkflowGrantsProvider(team)));
    ASSERT_TRUE(test::pumpUntil([&] { return holder.state().data.has_value(); }));
    test::waitForTask(holder.save(QStringLiteral("Acme/API"), QStringLiteral("deploy.yml"), false));
    ASSERT_EQ(holder.state().data->grants.size(), 1);
    const GitHubWorkflowGrant first = holder.state().data->grants[0];

    // The same file of the repository in other letter case replaces it...
    test::waitForTask(holder.save(QStringLiteral("acme/api"), QStringLiteral("deploy.yml"), true));
    ASSERT_EQ(holder.state().data->grants.size(), 1);
    EXPECT_EQ(holder.state().data->grants[0].id, first.id);
    EXPECT_TRUE(holder.state().data->grants[0].unattended);
    // ...another file is appended.
    test::waitForTask(holder.save(QStringLiteral("acme/api"), QStringLiteral("ci.yml"), false));
    ASSERT_EQ(holder.state().data->grants.size(), 2);
    EXPECT_EQ(service.readGrantsCache(team), holder.state().data);

    auto flipping = test::followTask(holder.setUnattended(first, false));
    EXPECT_TRUE(holder.state().busy.contains(first.id));
    ASSERT_TRUE(test::pumpUntil([&] { return flipping->done; }));
    EXPECT_FALSE(holder.state().busy.contains(first.id));
    EXPECT_FALSE(holder.state().data->grants[0].unattended);

    test::waitForTask(holder.remove(first.id));
    ASSERT_EQ(holder.state().data->grants.size(), 1);
    EXPECT_EQ(holder.state().data->grants[0].workflow, QStringLiteral("ci.yml"));
    EXPECT_FALSE(failureOf(holder.remove(first.id)).isEmpty());
    EXPECT_TRUE(holder.state().busy.isEmpty());
}

TEST_F(GitHubStateTest, ADroppedHolderWritesNothingMore)
{
    devbackend::ScriptedAnswer slow = devbackend::ScriptedAnswer::json(
        200, Json::parse(R"({"configured": true, "installations": [{"id": "l1", "account_login": "acme"}]})"));
    slow.delayMs = 1000;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/github/installations"), slow);
    auto holder = std::make_unique<GitHubWorkspaceAppNotifier>(team, service);
    ASSERT_TRUE(test::pumpUntil([&] { return requests(QStringLiteral("/api/v1/github/installations")) == 1; }));
    holder.reset();
    clock.advanceMs(1000);
    test::pumpUntil([] { return false; }, 150);
    EXPECT_FALSE(service.readCache(team)) << "the answer of a dropped holder is not kept";
}

} // namespace
} // namespace tolvik
