#include "devbackend/wire_probes.h"
#include "support/fixtures/devbackend_fixture.h"

#include "tasks/task_routes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

TEST(TaskInboxStandIn, ARowAboutATaskLeadsToItAndATrashRowIsLeftToItsRestore)
{
    DevBackendFixture server;
    const DevBackendAccount ana = server.createAccount(QStringLiteral("ana@x.io"), QStringLiteral("Ana"));
    const QString team = server->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
    devbackend::standInPutTask(server->store(), Json{{"id", "t1"}, {"title", "Ship"}, {"team_id", team.toStdString()},
                                                     {"created_by", ana.userId.toStdString()}});
    HttpProbe http(server.baseUrl());
    const auto add = [&](Json row) {
        row["user_id"] = ana.userId.toStdString();
        const HttpResult answer = http.postJson(QStringLiteral("/api/v1/dev/task-notifications"), row);
        EXPECT_EQ(answer.status, 200);
        return answer.json();
    };
    const Json assigned = add(Json{{"notification_type", "task_assigned"}, {"task_id", "t1"}});
    EXPECT_EQ(assigned["target_type"], "task");
    EXPECT_EQ(assigned["target_id"], "t1");
    EXPECT_EQ(assigned["workspace_id"], team.toStdString());

    struct Case
    {
        const char* name;
        Json row;
    };
    const Case untouched[] = {
        {"trash row", Json{{"notification_type", "task_trashed"}, {"task_id", "t1"}}},
        {"removed terminal", Json{{"notification_type", "terminal_removed"}, {"task_id", "t1"}, {"reference_id", "r"}}},
        {"no task", Json{{"notification_type", "task_assigned"}}},
        {"its own target", Json{{"notification_type", "task_assigned"}, {"task_id", "t1"}, {"target_type", "goal"},
                                {"target_id", "g1"}}},
    };
    for (const Case& c : untouched) {
        SCOPED_TRACE(c.name);
        const Json row = add(c.row);
        EXPECT_EQ(row.value("target_type", Json()), c.row.value("target_type", Json()));
        EXPECT_EQ(row.value("target_id", Json()), c.row.value("target_id", Json()));
    }
    // The inbox lists the row as it was stored.
    const HttpResult listed = http.get(QStringLiteral("/api/notifications/task"), ana.accessToken);
    ASSERT_EQ(listed.status, 200);
    const Json rows = listed.json()["data"];
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back()["target_id"], "t1");
}

} // namespace
} // namespace tolvik::test
