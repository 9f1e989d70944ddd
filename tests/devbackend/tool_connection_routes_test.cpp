// A tool's connection as the stand-in keeps it: the kind of the method its driver names (what the
// tool page lists), the typed name, and the scope its installation fixes.
#include "api_context.h"
#include "devbackend/wire_probes.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

class ToolConnectionRoutesTest : public ::testing::Test
{
protected:
    ToolConnectionRoutesTest()
    {
        ada = server.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        workspace = server->createTeam(QStringLiteral("Tolvik Demo"), QStringLiteral("company"), ada.userId);
        devbackend::standInSetWalletBalance(server->store(), ada.userId, QStringLiteral("credits"), 100);
    }

    HttpResult call(const QByteArray& method, const QString& path, const Json& body = Json())
    {
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                         {qMakePair(QByteArray("Authorization"), ("Bearer " + ada.accessToken).toUtf8()),
                          qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))});
    }

    // The installation of Sentry in that scope, installed first.
    std::string installed(const char* scope)
    {
        Json body{{"scope", scope}};
        if (std::string(scope) == "team")
            body["team_id"] = workspace.toStdString();
        EXPECT_EQ(call("POST", QStringLiteral("/api/v1/tools/sentry/install"), body).status, 200);
        const QString query = std::string(scope) == "team" ? QStringLiteral("team_id=") + workspace : QStringLiteral("scope=user");
        const HttpResult listed = call("GET", QStringLiteral("/api/v1/tools/installations?") + query);
        const Json answer = listed.json();
        for (const Json& tool : answer["tools"])
            if (tool["slug"] == "sentry")
                return tool["installation_id"];
        ADD_FAILURE() << "no installation for " << scope << ": " << listed.body.toStdString();
        return {};
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ada;
    QString workspace;
};

TEST_F(ToolConnectionRoutesTest, AConnectionKeepsItsMethodsKindItsTypedNameAndItsInstallationsScope)
{
    struct Case
    {
        const char* scope;
        const char* name;
    };
    for (const Case& each : {Case{"user", "Prod errors"}, Case{"team", "Team errors"}}) {
        const std::string installation = installed(each.scope);
        const HttpResult made = call("POST", QStringLiteral("/api/v1/tools/connections"),
                                     Json{{"installation_id", installation}, {"display_name", each.name},
                                          {"driver", "api_key"}, {"credentials", {{"api_key", "k"}}},
                                          {"config", Json::object()}, {"return_room_id", nullptr}});
        ASSERT_EQ(made.status, 201) << each.scope << made.body.toStdString();
        EXPECT_EQ(made.json()["method"], "http") << "the kind of the method \"api_key\"";
        EXPECT_EQ(made.json()["display_name"], each.name);
        EXPECT_EQ(made.json()["scope"], each.scope);
    }
    const Json listed = call("GET", QStringLiteral("/api/v1/tools/connections?team_id=") + workspace).json()["connections"];
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1]["team_id"], workspace.toStdString());
    EXPECT_TRUE(listed[0]["team_id"].is_null());
}

} // namespace
} // namespace tolvik::test
