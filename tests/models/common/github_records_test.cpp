#include "models/common/record_json.h"
#include "models/connectors/github_identity.h"
#include "models/connectors/github_installations.h"
#include "models/connectors/github_names.h"
#include "models/connectors/github_repositories.h"
#include "models/connectors/github_workflow_grants.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json githubJson(const char* text)
{
    return Json::parse(text);
}

TEST(GitHubNames, LoginsAreNormalisedThenChecked)
{
    EXPECT_EQ(normalizeGitHubLogin(QStringLiteral(" @octo-cat ")), QStringLiteral("octo-cat"));
    EXPECT_TRUE(isValidGitHubLogin(normalizeGitHubLogin(QStringLiteral(" @octo-cat "))));
    EXPECT_EQ(normalizeGitHubLogin(QStringLiteral("@")), QString());
    EXPECT_EQ(normalizeGitHubLogin(QStringLiteral("@@octo")), QStringLiteral("@octo"));

    const struct
    {
        QString login;
        bool valid;
    } cases[] = {
        {QStringLiteral("a"), true},
        {QString(39, QLatin1Char('a')), true},
        {QString(40, QLatin1Char('a')), false},
        {QStringLiteral("a-b-c"), true},
        {QStringLiteral("-octo"), false},
        {QStringLiteral("octo-"), false},
        {QStringLiteral("oc--to"), false},
        {QStringLiteral("oc_to"), false},
        {QStringLiteral("oc.to"), false},
        {QStringLiteral("öcto"), false},
        {QStringLiteral("octo\n"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidGitHubLogin(c.login), c.valid) << c.login.toStdString();
}

TEST(GitHubNames, WorkflowFilesAndRepositoryNames)
{
    EXPECT_TRUE(isValidWorkflowFile(QStringLiteral("deploy.yml")));
    EXPECT_TRUE(isValidWorkflowFile(QStringLiteral("ci.yaml")));
    EXPECT_TRUE(isValidWorkflowFile(QStringLiteral("build_and-test.v2.yml")));
    for (const char* bad : {"deploy.YML", ".github/deploy.yml", "deploy", "deploy.yml\n", "deploy.ymlx"})
        EXPECT_FALSE(isValidWorkflowFile(QString::fromUtf8(bad))) << bad;

    EXPECT_TRUE(isValidRepoFullName(QStringLiteral("acme/api")));
    EXPECT_TRUE(isValidRepoFullName(QStringLiteral("acme-co/api.js")));
    for (const char* bad : {"a/b/c", "/api", "acme/", "acme/.api", "-acme/api", "acme", "acme/api\n"})
        EXPECT_FALSE(isValidRepoFullName(QString::fromUtf8(bad))) << bad;
}

TEST(GitHubRecords, InstallationDefaultsAndStrictTypes)
{
    const GitHubInstallation bare =
        GitHubInstallation::fromJson(githubJson(R"({"id": 12, "installation_id": 99.7, "suspended": "true"})"));
    EXPECT_EQ(bare.id, QStringLiteral("12"));
    EXPECT_EQ(bare.installationId, 99);
    EXPECT_EQ(bare.accountType, QStringLiteral("User"));
    EXPECT_FALSE(bare.isOrganization());
    EXPECT_TRUE(bare.coversAllRepositories());
    EXPECT_FALSE(bare.suspended);

    const GitHubInstallation org = GitHubInstallation::fromJson(githubJson(
        R"({"id": "l1", "account_login": "acme", "account_type": "Organization", "repository_selection": "selected", "suspended": true})"));
    EXPECT_TRUE(org.isOrganization());
    EXPECT_FALSE(org.coversAllRepositories());
    EXPECT_TRUE(org.suspended);
    EXPECT_EQ(GitHubInstallation::fromJson(org.toJson()), org);
    EXPECT_EQ(org.toJson().dump(),
              R"({"id":"l1","installation_id":0,"account_login":"acme","account_type":"Organization","repository_selection":"selected","suspended":true})");

    EXPECT_THROW(GitHubInstallation::fromJson(githubJson(R"({"account_login": 5})")), RecordFormatError);
    EXPECT_THROW(GitHubInstallation::fromJson(githubJson(R"({"installation_id": "5"})")), RecordFormatError);
}

TEST(GitHubRecords, ListsTakeOnlyArraysOfObjects)
{
    const GitHubInstallations skipped = GitHubInstallations::fromJson(githubJson(
        R"({"configured": true, "can_manage": "yes", "installations": ["x", 3, {"id": "a", "account_login": "acme"}, {"id": "b", "account_login": "old", "suspended": true}]})"));
    EXPECT_TRUE(skipped.configured);
    EXPECT_FALSE(skipped.canManage);
    ASSERT_EQ(skipped.installations.size(), 2);
    EXPECT_EQ(skipped.liveLogins(), QStringList{QStringLiteral("acme")});
    EXPECT_EQ(GitHubInstallations::fromJson(skipped.toJson()), skipped);

    EXPECT_TRUE(GitHubInstallations::fromJson(githubJson(R"({"installations": {"id": "a"}})")).installations.isEmpty());
    EXPECT_TRUE(GitHubWorkflowGrants::fromJson(githubJson(R"({"grants": {"id": "a"}})")).grants.isEmpty());
    const GitHubWorkflowGrants grants = GitHubWorkflowGrants::fromJson(
        githubJson(R"({"can_manage": true, "grants": [1, {"id": 4, "repo": "acme/api", "workflow": "deploy.yml", "unattended": true}]})"));
    ASSERT_EQ(grants.grants.size(), 1);
    EXPECT_EQ(grants.grants[0].id, QStringLiteral("4"));
    EXPECT_EQ(grants.toJson().dump(),
              R"({"can_manage":true,"grants":[{"id":"4","repo":"acme/api","workflow":"deploy.yml","unattended":true}]})");
    EXPECT_EQ(grants.copyWith({}).canManage, true);
}

TEST(GitHubRecords, IdentityRepositoriesAndPages)
{
    const GitHubIdentity identity = GitHubIdentity::fromJson(githubJson(R"({"login": "", "connected_login": "octo"})"));
    EXPECT_FALSE(identity.login);
    EXPECT_EQ(identity.connectedLogin, QStringLiteral("octo"));
    EXPECT_EQ(identity.toJson().dump(), R"({"login":null,"connected_login":"octo"})");
    EXPECT_THROW(GitHubIdentity::fromJson(githubJson(R"({"login": 3})")), RecordFormatError);

    const GitHubRepositoryPage last = GitHubRepositoryPage::fromJson(githubJson(
        R"({"repositories": [{"full_name": "acme/api", "private": true, "default_branch": ""}, "x"], "next": ""})"));
    ASSERT_EQ(last.repositories.size(), 1);
    EXPECT_TRUE(last.repositories[0].isPrivate);
    EXPECT_EQ(last.repositories[0].defaultBranch, QString());
    EXPECT_FALSE(last.next);
    EXPECT_EQ(GitHubRepositoryPage::fromJson(githubJson(R"({"next": "c2"})")).next, QStringLiteral("c2"));
}

TEST(GitHubRecords, GrantIdentityIgnoresRepositoryCaseOnly)
{
    const GitHubWorkflowGrant held{QStringLiteral("g1"), QStringLiteral("Acme/API"), QStringLiteral("deploy.yml"), false};
    EXPECT_TRUE(held.samePermissionAs({QStringLiteral("g9"), QStringLiteral("acme/api"), QStringLiteral("deploy.yml"), true}));
    EXPECT_FALSE(held.samePermissionAs({QStringLiteral("g9"), QStringLiteral("acme/api"), QStringLiteral("Deploy.yml"), true}));
    EXPECT_FALSE(held.samePermissionAs({QStringLiteral("g9"), QStringLiteral("acme/api"), QStringLiteral("ci.yml"), true}));
    EXPECT_TRUE(held.samePermissionAs({QStringLiteral("g1"), QStringLiteral("other/x"), QStringLiteral("ci.yml"), true}));
}

} // namespace
} // namespace tolvik
