#include "agent_task_routes.h"

#include "devbackend/wire_probes.h"
#include "store.h"
#include "support/devbackend_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

TEST(AgentTaskRoutes, SummaryGoesToItsOwnerOnlyAndEachPutPublishesAnAgentRun)
{
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    const DevBackendAccount alice = server.createAccount(QStringLiteral("alice@example.com"));
    const DevBackendAccount bob = server.createAccount(QStringLiteral("bob@example.com"));
    const QString path = QStringLiteral("/api/v1/agent-tasks/tasks/task-1/summary");

    EXPECT_EQ(http.get(path, alice.accessToken).status, 404);
    const Json summary{{"id", "task-1"}, {"status", "running"}, {"tool_executions", Json::array()}};
    devbackend::standInPutAgentTaskSummary(server->store(), server->events(), alice.userId, summary);

    const HttpResult mine = http.get(path, alice.accessToken);
    EXPECT_EQ(mine.status, 200);
    EXPECT_EQ(mine.json(), summary);
    EXPECT_EQ(http.get(path, bob.accessToken).status, 404);
    EXPECT_EQ(http.get(path).status, 401);

    const auto entries = server->store().inboxAfter(alice.userId, 0, 0, 1000);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front().second.at("type"), "agent.run");
    EXPECT_EQ(entries.front().second.at("data"), (Json{{"run_id", "task-1"}, {"status", "running"}}));
    EXPECT_TRUE(server->store().inboxAfter(bob.userId, 0, 0, 1000).isEmpty());
}

} // namespace tolvik::test
