#include "api_context.h"
#include "dev_backend.h"
#include "devbackend/wire_probes.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

namespace {

HttpResult workspaceAiRoutesSend(HttpProbe& http, const QByteArray& method, const QString& path, const Json& body,
                                 const QString& token)
{
    return http.send(method, path, QByteArray::fromStdString(body.dump()),
                     {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}});
}

} // namespace

TEST(WorkspaceAiLimitRoutes, AdminsReadAndSetTheLimitUnderTheCeilingAndAreTold)
{
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    const DevBackendAccount owner = server.createAccount(QStringLiteral("o@example.com"), QStringLiteral("O"));
    const DevBackendAccount member = server.createAccount(QStringLiteral("m@example.com"), QStringLiteral("M"));
    const QString team = server->createTeam(QStringLiteral("T"), QStringLiteral("company"), owner.userId);
    server->addTeamMember(team, member.userId, QStringLiteral("member"));
    devbackend::standInSetWorkspaceAi(server->store(), team, 10, 1000.0, std::nullopt);
    const QString path = QStringLiteral("/api/v1/teams/") + team + QStringLiteral("/ai-limit");

    EXPECT_EQ(http.get(path, member.accessToken).status, 403);
    const HttpResult read = http.get(path, owner.accessToken);
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(read.json()["cap_inr"], 1000.0);
    EXPECT_EQ(read.json()["ceiling_binds"], true);
    EXPECT_TRUE(read.json()["month"].is_string());

    EXPECT_EQ(workspaceAiRoutesSend(http, "PATCH", path, Json{{"limit_inr", 2000}}, owner.accessToken).status, 422);
    EXPECT_EQ(workspaceAiRoutesSend(http, "PATCH", path, Json{{"limit_inr", "400"}}, owner.accessToken).status, 422);
    EXPECT_EQ(workspaceAiRoutesSend(http, "PATCH", path, Json{{"limit_inr", 400}}, member.accessToken).status, 403);
    const HttpResult saved = workspaceAiRoutesSend(http, "PATCH", path, Json{{"limit_inr", 400}}, owner.accessToken);
    ASSERT_EQ(saved.status, 200);
    EXPECT_EQ(saved.json()["limit_inr"], 400);
    EXPECT_EQ(saved.json()["cap_inr"], 400);
    EXPECT_EQ(saved.json()["ceiling_binds"], false);

    const auto toldAbout = [&](const QString& userId) {
        int told = 0;
        for (const auto& [id, entry] : server->store().inboxAfter(userId, 0, 0, 100)) {
            if (entry.value("type", std::string()) == "ai_cap.changed")
                told += entry["data"] == (Json{{"scope", "workspace"}, {"workspace_id", team.toStdString()}});
        }
        return told;
    };
    EXPECT_EQ(toldAbout(owner.userId), 1);
    EXPECT_EQ(toldAbout(member.userId), 0) << "only the workspace's admins are told";
}

TEST(WendoMonitorRoutes, OnlyServerAdminsSeeTheMonitor)
{
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    const DevBackendAccount admin = server.createAccount(QStringLiteral("a@example.com"), QStringLiteral("A"));
    const DevBackendAccount other = server.createAccount(QStringLiteral("b@example.com"), QStringLiteral("B"));
    devbackend::standInSetServerOwners(server->store(), {admin.email});
    for (const char* tail : {"summary", "runs", "by-model", "user-usage", "global-limit"}) {
        const QString path = QStringLiteral("/api/v1/wendo-monitor/") + QString::fromLatin1(tail);
        EXPECT_EQ(http.get(path, other.accessToken).status, 403) << tail;
        EXPECT_EQ(http.get(path, admin.accessToken).status, 200) << tail;
    }
    const QString global = QStringLiteral("/api/v1/wendo-monitor/global-limit/override");
    EXPECT_EQ(workspaceAiRoutesSend(http, "POST", global, Json{{"cap", 12.5}}, admin.accessToken).status, 422);
    EXPECT_EQ(workspaceAiRoutesSend(http, "POST", global, Json{{"cap", 2500}}, other.accessToken).status, 403);
    const HttpResult set = workspaceAiRoutesSend(http, "POST", global, Json{{"cap", 2500}}, admin.accessToken);
    ASSERT_EQ(set.status, 200);
    EXPECT_EQ(set.json()["cap"], 2500);
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/wendo-monitor/runs/nope"), admin.accessToken).status, 404);
}

} // namespace tolvik::test
