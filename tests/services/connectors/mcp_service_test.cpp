#include "dev_backend.h"
#include "models/common/record_json.h"
#include "services/backend/backend_api_exception.h"
#include "services/connectors/connectors_service.h"
#include "services/connectors/mcp_service.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class McpServiceTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    McpServiceTest() { team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId); }

    Json lastConnectBody()
    {
        const auto sent = backend->requestsTo(QStringLiteral("/api/v1/mcp/connect"));
        return sent.isEmpty() ? Json() : parseJson(QByteArrayView(sent.last().body)).value_or(Json());
    }

    QString team;
    McpService mcp{BackendJsonClient([this] { return token; })};
    ConnectorsService connectors{BackendJsonClient([this] { return token; })};
};

TEST_F(McpServiceTest, TheKeyAndItsHeaderGoAlongOnlyTogetherWithAKey)
{
    struct KeyCase
    {
        const char* key;
        const char* header;
        Json expectedKey;    // null: not sent
        Json expectedHeader; // null: not sent
    };
    const KeyCase cases[] = {
        {"", "X-Api-Key", Json(), Json()},
        {"sk-1", "", "sk-1", Json()},
        {"sk-2", "X-Api-Key", "sk-2", "X-Api-Key"},
    };
    for (const KeyCase& c : cases) {
        const McpServer server = test::waitForTask(mcp.connectServer(QString::fromUtf8(c.key), QString::fromUtf8(c.header),
                                                                     QStringLiteral("Docs"), team,
                                                                     QStringLiteral("https://mcp.example.com/sse")));
        EXPECT_EQ(server.teamId, team);
        const Json body = lastConnectBody();
        EXPECT_EQ(body.value("api_key", Json()), c.expectedKey) << body.dump();
        EXPECT_EQ(body.value("api_key_header", Json()), c.expectedHeader) << body.dump();
        EXPECT_EQ(body.contains("api_key"), !c.expectedKey.is_null());
        EXPECT_EQ(body.value("transport_type", ""), "http");
        EXPECT_EQ(body.value("server_url", ""), "https://mcp.example.com/sse");
    }
    EXPECT_EQ(test::waitForTask(mcp.listServers(team)).size(), 3);
}

TEST_F(McpServiceTest, ServersAreListedAndDisconnectedByWorkspace)
{
    const McpServer server = test::waitForTask(
        mcp.connectServer({}, {}, QStringLiteral("Docs"), team, QStringLiteral("https://mcp.example.com")));
    QList<McpServer> listed = test::waitForTask(mcp.listServers(team));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0], server);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/mcp/connections")).last().queryValue(QStringLiteral("team_id")), team);

    test::waitForTask(mcp.disconnectServer(server));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/mcp/disconnect/") + server.id);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].queryValue(QStringLiteral("team_id")), team);
    EXPECT_TRUE(test::waitForTask(mcp.listServers(team)).isEmpty());
    EXPECT_THROW(test::waitForTask(mcp.disconnectServer(server)), BackendApiException) << "gone already";

    backend->clearRequestLog();
    McpServer nameless = server;
    nameless.id.clear();
    try {
        test::waitForTask(mcp.disconnectServer(nameless));
        ADD_FAILURE() << "an empty id must not be sent";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("not_found"));
    }
    EXPECT_TRUE(backend->requestLog().isEmpty());

    const QString path = QStringLiteral("/api/v1/mcp/connections");
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json{{"connections", nullptr}}));
    EXPECT_TRUE(test::waitForTask(mcp.listServers(team)).isEmpty());
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json{{"connections", Json::object()}}));
    EXPECT_THROW(test::waitForTask(mcp.listServers(team)), RecordFormatError);
}

TEST_F(McpServiceTest, AConnectorsToolsAreAskedForInOneSegment)
{
    const McpServer server = test::waitForTask(
        mcp.connectServer({}, {}, QStringLiteral("Docs"), team, QStringLiteral("https://mcp.example.com")));
    const QList<ConnectorTool> tools = test::waitForTask(connectors.connectorTools(QStringLiteral("mcp:") + server.id));
    ASSERT_EQ(tools.size(), 2);
    EXPECT_TRUE(tools[0].isRead);
    EXPECT_FALSE(tools[1].isRead);
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/connectors/mcp:") + server.id + QStringLiteral("/tools"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].rawPath, QStringLiteral("/api/v1/connectors/mcp%3A") + server.id + QStringLiteral("/tools"));

    EXPECT_EQ(test::waitForTask(connectors.connectorTools(QStringLiteral("github"))).size(), 3);
    EXPECT_THROW(test::waitForTask(connectors.connectorTools(QStringLiteral("mcp:unknown"))), BackendApiException);
}

} // namespace
} // namespace tolvik
