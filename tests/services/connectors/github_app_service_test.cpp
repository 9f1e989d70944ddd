#include "api_context.h"
#include "dev_backend.h"
#include "models/common/record_json.h"
#include "services/connectors/github_app_service.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrlQuery>

namespace tolvik {
namespace {

class GitHubAppServiceTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    GitHubAppServiceTest()
    {
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
    }

    GitHubAppService::Deps deps()
    {
        GitHubAppService::Deps d;
        d.accessToken = tokens();
        d.signedInUserId = [this] { return signedIn; };
        d.preferences = &prefs;
        return d;
    }

    template<typename T>
    QString failureOf(QCoro::Task<T> task)
    {
        try {
            test::waitForTask(std::move(task));
        } catch (const GitHubRequestError& error) {
            return error.message();
        }
        ADD_FAILURE() << "the request did not fail";
        return QString();
    }

    QString lastQuery(const QString& path) { return backend->requestsTo(path).last().query; }
    Json lastBody(const QString& path) { return Json::parse(backend->requestsTo(path).last().body.toStdString()); }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    std::optional<QString> signedIn = me.userId;
    QString team;
    GitHubAppService service{deps()};
};

TEST_F(GitHubAppServiceTest, RefusalsCarryTheirDetailAsTheMessage)
{
    const QString path = QStringLiteral("/api/v1/github/installations");
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not yours."}}));
    EXPECT_EQ(failureOf(service.fetchInstallations(team)), QStringLiteral("Not yours."));

    backend->overrideRoute("GET", path,
                           devbackend::ScriptedAnswer::json(422, Json::parse(R"({"detail": {"code": "bad", "n": [1]}})")));
    EXPECT_EQ(failureOf(service.fetchInstallations(team)), QStringLiteral(R"({"code":"bad","n":[1]})"));

    // No usable detail: the client's own description.
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(500, Json{{"detail", nullptr}}));
    EXPECT_EQ(failureOf(service.fetchInstallations(team)), QStringLiteral("Request failed (500)"));
    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    dropped.times = 0;
    backend->overrideRoute("GET", path, dropped);
    const QString droppedMessage = failureOf(service.fetchInstallations(team));
    EXPECT_FALSE(droppedMessage.isEmpty());
    EXPECT_NE(droppedMessage, QStringLiteral("Request failed"));

    // A malformed record is not a request failure.
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json{{"installations", {{{"id", "a"}, {"account_login", 3}}}}}));
    EXPECT_THROW(test::waitForTask(service.fetchInstallations(team)), RecordFormatError);
}

TEST_F(GitHubAppServiceTest, SignedOutSendsNothing)
{
    token.reset();
    EXPECT_EQ(failureOf(service.fetchIdentity()), QStringLiteral("You are signed out."));
    EXPECT_EQ(failureOf(service.fetchInstallations(team)), QStringLiteral("You are signed out."));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/github/me")).isEmpty());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/github/installations")).isEmpty());
}

TEST_F(GitHubAppServiceTest, IdentityIsSetAndCleared)
{
    EXPECT_EQ(test::waitForTask(service.setLogin(QStringLiteral("octo-cat"))).login, QStringLiteral("octo-cat"));
    EXPECT_EQ(test::waitForTask(service.fetchIdentity()).login, QStringLiteral("octo-cat"));
    EXPECT_FALSE(test::waitForTask(service.setLogin(std::nullopt)).login);
    EXPECT_EQ(lastBody(QStringLiteral("/api/v1/github/me")).dump(), R"({"login":null})");
    EXPECT_EQ(failureOf(service.setLogin(QStringLiteral("oc--to"))), QStringLiteral("That is not a valid GitHub username."));
}

TEST_F(GitHubAppServiceTest, RepositoriesSendOnlyWhatIsGivenAndPage)
{
    Json repositories = Json::array();
    for (int i = 0; i < 130; ++i)
        repositories.push_back(Json{{"full_name", "acme/repo-" + std::to_string(i)}, {"private", i % 2 == 0}});
    repositories.push_back(Json{{"full_name", "acme/c++ & go"}});
    devbackend::standInSetGitHubRepositories(backend->store(), team, repositories);
    const QString path = QStringLiteral("/api/v1/github/repositories");

    const GitHubRepositoryPage first = test::waitForTask(service.fetchRepositories(team, QString()));
    EXPECT_EQ(lastQuery(path), QStringLiteral("team_id=") + team + QStringLiteral("&limit=100"));
    ASSERT_EQ(first.repositories.size(), 100);
    ASSERT_TRUE(first.next);
    const GitHubRepositoryPage second = test::waitForTask(service.fetchRepositories(team, QString(), first.next));
    EXPECT_EQ(second.repositories.size(), 31);
    EXPECT_FALSE(second.next);
    EXPECT_EQ(QUrlQuery(lastQuery(path)).queryItemValue(QStringLiteral("after")), *first.next);

    // Search text reaches the backend as typed, "+" and "&" included.
    const GitHubRepositoryPage found = test::waitForTask(service.fetchRepositories(team, QStringLiteral("c++ & go")));
    ASSERT_EQ(found.repositories.size(), 1);
    EXPECT_EQ(found.repositories[0].fullName, QStringLiteral("acme/c++ & go"));
    EXPECT_TRUE(lastQuery(path).startsWith(QStringLiteral("team_id=") + team + QStringLiteral("&q=")));
}

TEST_F(GitHubAppServiceTest, InstallAndLinkAnswerAddressesOrFail)
{
    const QString installPath = QStringLiteral("/api/v1/github/installations/install-url");
    const QString url = test::waitForTask(service.installUrl(team));
    EXPECT_TRUE(url.startsWith(backend.baseUrl().toString())) << url.toStdString();
    EXPECT_EQ(lastBody(installPath).dump(), R"({"team_id":")" + team.toStdString() + R"("})");
    test::waitForTask(service.linkUrl(team, QStringLiteral("octo-org")));
    EXPECT_EQ(lastBody(QStringLiteral("/api/v1/github/installations/link-url")).dump(),
              R"({"team_id":")" + team.toStdString() + R"(","account":"octo-org"})");

    for (const Json& answer : {Json::object(), Json{{"url", nullptr}}, Json{{"url", ""}}, Json{{"url", 5}}}) {
        backend->overrideRoute("POST", installPath, devbackend::ScriptedAnswer::json(200, answer));
        EXPECT_EQ(failureOf(service.installUrl(team)), QStringLiteral("No GitHub URL returned")) << answer.dump();
    }
}

TEST_F(GitHubAppServiceTest, InstallationsFollowTheCallersRoleAndUnlink)
{
    devbackend::standInSetGitHubApp(backend->store(), team, Json::parse(R"({"configured": true, "installations": [
        {"id": "l/1", "installation_id": 7, "account_login": "acme", "account_type": "Organization"},
        {"id": "l2", "installation_id": 8, "account_login": "octo"}]})"));
    const GitHubInstallations owned = test::waitForTask(service.fetchInstallations(team));
    EXPECT_TRUE(owned.configured);
    EXPECT_TRUE(owned.canManage);
    ASSERT_EQ(owned.installations.size(), 2);

    // The id is one path segment, whatever it holds.
    test::waitForTask(service.unlink(team, QStringLiteral("l/1")));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/github/installations/l/1")).last().rawPath,
              QStringLiteral("/api/v1/github/installations/l%2F1"));
    EXPECT_EQ(test::waitForTask(service.fetchInstallations(team)).installations.size(), 1);

    const test::DevBackendAccount member = backend.createAccount(QStringLiteral("member@example.com"));
    backend->addTeamMember(team, member.userId, QStringLiteral("member"));
    token = member.accessToken;
    const GitHubInstallations viewed = test::waitForTask(service.fetchInstallations(team));
    EXPECT_FALSE(viewed.canManage);
    EXPECT_FALSE(failureOf(service.unlink(team, QStringLiteral("l2"))).isEmpty());
    EXPECT_FALSE(failureOf(service.putWorkflowGrant(team, QStringLiteral("acme/api"), QStringLiteral("ci.yml"), true)).isEmpty());
}

TEST_F(GitHubAppServiceTest, GrantsMergeTheSamePermission)
{
    const GitHubWorkflowGrant first =
        test::waitForTask(service.putWorkflowGrant(team, QStringLiteral("Acme/API"), QStringLiteral("deploy.yml"), false));
    EXPECT_EQ(lastBody(QStringLiteral("/api/v1/github/workflow-grants")).dump(),
              R"({"team_id":")" + team.toStdString() + R"(","repo":"Acme/API","workflow":"deploy.yml","unattended":false})");
    const GitHubWorkflowGrant again =
        test::waitForTask(service.putWorkflowGrant(team, QStringLiteral("acme/api"), QStringLiteral("deploy.yml"), true));
    EXPECT_EQ(again.id, first.id);
    EXPECT_TRUE(again.unattended);
    test::waitForTask(service.putWorkflowGrant(team, QStringLiteral("acme/api"), QStringLiteral("ci.yml"), false));
    GitHubWorkflowGrants grants = test::waitForTask(service.fetchWorkflowGrants(team));
    EXPECT_TRUE(grants.canManage);
    ASSERT_EQ(grants.grants.size(), 2);

    test::waitForTask(service.deleteWorkflowGrant(team, first.id));
    grants = test::waitForTask(service.fetchWorkflowGrants(team));
    ASSERT_EQ(grants.grants.size(), 1);
    EXPECT_EQ(grants.grants[0].workflow, QStringLiteral("ci.yml"));
}

TEST_F(GitHubAppServiceTest, CachesArePerUserAndReadNothingBroken)
{
    const GitHubInstallations app{true, true, {GitHubInstallation{QStringLiteral("l1"), 7, QStringLiteral("acme")}}};
    service.writeCache(team, app);
    EXPECT_EQ(prefs.getString(QStringLiteral("github_app_installations_") + me.userId + QLatin1Char('_') + team),
              QString::fromStdString(app.toJson().dump()));
    EXPECT_EQ(service.readCache(team), app);
    const GitHubWorkflowGrants grants{true, {GitHubWorkflowGrant{QStringLiteral("g1"), QStringLiteral("acme/api"), QStringLiteral("ci.yml"), true}}};
    service.writeGrantsCache(team, grants);
    EXPECT_EQ(service.readGrantsCache(team), grants);

    signedIn.reset();
    EXPECT_FALSE(service.readCache(team));
    EXPECT_FALSE(service.readGrantsCache(team));
    service.writeCache(QStringLiteral("other"), app);
    EXPECT_FALSE(prefs.keys().join(QLatin1Char(' ')).contains(QStringLiteral("other")));
    // The identity copy is keyed by the caller's id, signed in or not.
    service.writeIdentityCache(QStringLiteral("u9"), GitHubIdentity{QStringLiteral("octo"), std::nullopt});
    EXPECT_EQ(service.readIdentityCache(QStringLiteral("u9"))->login, QStringLiteral("octo"));

    signedIn = me.userId;
    const QString key = QStringLiteral("github_app_installations_") + me.userId + QLatin1Char('_') + team;
    for (const char* stored : {"[1, 2]", "{not json", "\"text\"", R"({"installations": [{"account_login": 3}]})"}) {
        prefs.setString(key, QString::fromUtf8(stored));
        EXPECT_FALSE(service.readCache(team)) << stored;
    }
}

} // namespace
} // namespace tolvik
