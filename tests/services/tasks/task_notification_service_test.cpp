#include "services/tasks/task_notification_service.h"

#include "event_hub.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "tasks/task_inbox_routes.h"
#include "utils/json/json.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

struct TaskInboxRig
{
    TaskInboxRig()
    {
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        alice = backend.createAccount(QStringLiteral("alice@example.com"));
        TaskNotificationServiceOptions options;
        const QString base = backend.baseUrl().toString();
        options.backendUrl = [base] { return base; };
        options.accessToken = [this] { return token; };
        token = alice.accessToken;
        service = std::make_unique<TaskNotificationService>(HttpTransport::instance(), options);
    }
    ~TaskInboxRig() { HttpTransport::setTrustedHosts({}); }

    Json add(Json row)
    {
        return devbackend::standInAddTaskNotification(backend->store(), backend->events(), alice.userId, std::move(row));
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount alice;
    std::optional<QString> token;
    std::unique_ptr<TaskNotificationService> service;
};

TEST(TaskNotificationServiceTest, InboxReadsMarksAndDeletesOverTheStandIn)
{
    TaskInboxRig rig;
    rig.add(Json{{"id", "n1"}, {"title", "First"}});
    rig.add(Json{{"id", "n2"}, {"title", "Second"}, {"is_read", true}});
    rig.add(Json{{"id", "n3"}, {"title", "Third"}});

    std::optional<TaskInbox> inbox = test::waitForTask(rig.service->fetchInbox());
    ASSERT_TRUE(inbox);
    ASSERT_EQ(inbox->rows.size(), 3);
    EXPECT_EQ(inbox->rows[0]["id"], "n3"); // newest first, as the inbox gives them
    EXPECT_EQ(inbox->unreadCount, 2);
    const auto fetches = rig.backend->requestsTo(QStringLiteral("/api/notifications/task"), "GET");
    ASSERT_EQ(fetches.size(), 1);
    EXPECT_EQ(fetches[0].query, QStringLiteral("unread_only=false&limit=50"));
    EXPECT_EQ(fetches[0].header("Authorization"), "Bearer " + rig.alice.accessToken.toUtf8());

    EXPECT_TRUE(test::waitForTask(rig.service->markAsRead(QStringLiteral("n1"))));
    EXPECT_FALSE(test::waitForTask(rig.service->markAsRead(QStringLiteral("missing"))));
    EXPECT_EQ(test::waitForTask(rig.service->fetchInbox())->unreadCount, 1);
    EXPECT_TRUE(test::waitForTask(rig.service->markAllAsRead()));
    EXPECT_EQ(test::waitForTask(rig.service->fetchInbox())->unreadCount, 0);

    EXPECT_TRUE(test::waitForTask(rig.service->deleteNotification(QStringLiteral("n2"))));
    EXPECT_FALSE(test::waitForTask(rig.service->deleteNotification(QStringLiteral("n2"))));
    // An id that is not one path segment is never sent.
    EXPECT_FALSE(test::waitForTask(rig.service->deleteNotification(QStringLiteral(".."))));
    inbox = test::waitForTask(rig.service->fetchInbox());
    ASSERT_TRUE(inbox);
    EXPECT_EQ(inbox->rows.size(), 2);
}

TEST(TaskNotificationServiceTest, FailuresAnswerNoneOrFalse)
{
    TaskInboxRig rig;
    rig.backend->overrideRoute("GET", QStringLiteral("/api/notifications/task"),
                               devbackend::ScriptedAnswer::json(503, Json::object()));
    EXPECT_FALSE(test::waitForTask(rig.service->fetchInbox()));
    rig.backend->clearOverrides();
    rig.backend->overrideRoute("GET", QStringLiteral("/api/notifications/task"),
                               devbackend::ScriptedAnswer::json(200, Json{{"data", "nope"}}));
    EXPECT_FALSE(test::waitForTask(rig.service->fetchInbox()));
    rig.backend->clearOverrides();
    rig.backend->overrideRoute("GET", QStringLiteral("/api/notifications/task"),
                               devbackend::ScriptedAnswer::json(200, Json{{"data", Json::array({Json{{"id", "a"}}, 5})}}));
    const std::optional<TaskInbox> counted = test::waitForTask(rig.service->fetchInbox());
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->rows.size(), 1);
    EXPECT_EQ(counted->unreadCount, 1);
    rig.backend->clearOverrides();

    rig.token.reset();
    rig.backend->clearRequestLog();
    EXPECT_FALSE(test::waitForTask(rig.service->fetchInbox()));
    EXPECT_FALSE(test::waitForTask(rig.service->markAllAsRead()));
    EXPECT_TRUE(rig.backend->requestLog().isEmpty());
}

// The inbox answer as the tray gets it: the server's count (truncated) when it sends one, else
// the rows whose "is_read" is not the boolean true; a body without a "data" list is no inbox.
TEST(TaskNotificationServiceTest, InboxAnswersReadAsTheirRowsAndCount)
{
    struct Case
    {
        const char* body;
        std::optional<int> rows; // none: no inbox
        int unread = 0;
    };
    const Case cases[] = {
        {R"({"data":[{"is_read":true},{"is_read":false},{},{"is_read":"true"},{"is_read":1}]})", 5, 4},
        {R"({"data":[{"is_read":true}],"unread_count":7})", 1, 7},
        {R"({"data":[],"unread_count":3.9})", 0, 3},
        {R"({"data":[{}],"unread_count":"9"})", 1, 1},
        {R"({"data":[{},{}],"unread_count":null})", 2, 2},
        {R"({"data":[],"unread_count":-2})", 0, 0},
        {R"({"data":[],"unread_count":1e300})", 0, 0},
        {R"({"data":[{},5,"x",null,[]],"unread_count":1})", 1, 1},
        {R"({"data":"nope","unread_count":1})", std::nullopt},
        {R"({"data":{"0":{}}})", std::nullopt},
        {R"({"data":null})", std::nullopt},
        {R"({"unread_count":1})", std::nullopt},
        {R"([{"data":[]}])", std::nullopt},
        {R"({"data":[)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const std::optional<TaskInbox> inbox = taskInboxFromBody(QByteArray(c.body));
        ASSERT_EQ(inbox.has_value(), c.rows.has_value());
        if (!inbox)
            continue;
        EXPECT_EQ(inbox->rows.size(), *c.rows);
        EXPECT_EQ(inbox->unreadCount, c.unread);
    }
}

// A backend that answers a change with 204 and no body has done it.
TEST(TaskNotificationServiceTest, AnyTwoHundredAnswerToAChangeIsSuccess)
{
    TaskInboxRig rig;
    rig.add(Json{{"id", "n1"}});
    for (const int status : {200, 201, 202, 204}) {
        SCOPED_TRACE(status);
        rig.backend->clearOverrides();
        const devbackend::ScriptedAnswer answer{status, {}, {}};
        rig.backend->overrideRoute("POST", QStringLiteral("/api/notifications/task/n1/read"), answer);
        rig.backend->overrideRoute("POST", QStringLiteral("/api/notifications/task/read-all"), answer);
        rig.backend->overrideRoute("DELETE", QStringLiteral("/api/notifications/task/n1"), answer);
        EXPECT_TRUE(test::waitForTask(rig.service->markAsRead(QStringLiteral("n1"))));
        EXPECT_TRUE(test::waitForTask(rig.service->markAllAsRead()));
        EXPECT_TRUE(test::waitForTask(rig.service->deleteNotification(QStringLiteral("n1"))));
    }
    for (const int status : {304, 404, 409, 500}) {
        SCOPED_TRACE(status);
        rig.backend->clearOverrides();
        const devbackend::ScriptedAnswer answer{status, {}, {}};
        rig.backend->overrideRoute("POST", QStringLiteral("/api/notifications/task/n1/read"), answer);
        rig.backend->overrideRoute("POST", QStringLiteral("/api/notifications/task/read-all"), answer);
        rig.backend->overrideRoute("DELETE", QStringLiteral("/api/notifications/task/n1"), answer);
        EXPECT_FALSE(test::waitForTask(rig.service->markAsRead(QStringLiteral("n1"))));
        EXPECT_FALSE(test::waitForTask(rig.service->markAllAsRead()));
        EXPECT_FALSE(test::waitForTask(rig.service->deleteNotification(QStringLiteral("n1"))));
    }
}

TEST(TaskNotificationServiceTest, RestoreCallsReachOnlyTheBackendsOwnApi)
{
    TaskInboxRig rig;
    rig.backend->overrideRoute("PATCH", QStringLiteral("/api/v1/things/t 1/restore"),
                               devbackend::ScriptedAnswer::json(204, Json::object()));
    RestoreCall call{QStringLiteral("PATCH"), QStringLiteral("/api/v1/things/t%201/restore"),
                     {{QStringLiteral("reason"), QStringLiteral("undo")}}};
    EXPECT_TRUE(test::waitForTask(rig.service->runRestore(call)));
    const auto sent = rig.backend->requestsTo(QStringLiteral("/api/v1/things/t 1/restore"), "PATCH");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(Json::parse(sent[0].body.toStdString()), (Json{{"reason", "undo"}}));
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + rig.alice.accessToken.toUtf8());

    // Refused by the backend: not done.
    call.path = QStringLiteral("/api/v1/things/unknown/restore");
    EXPECT_FALSE(test::waitForTask(rig.service->runRestore(call)));

    rig.backend->clearRequestLog();
    for (const char* path : {"/api/../admin", "/api//other.example/x", "/api/x?y=1", "/v1/x", "/api/%2e%2e/admin"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(test::waitForTask(rig.service->runRestore(RestoreCall{QStringLiteral("POST"), QString::fromLatin1(path), {}})));
    }
    EXPECT_FALSE(test::waitForTask(rig.service->runRestore(RestoreCall{QStringLiteral("GET"), QStringLiteral("/api/v1/x"), {}})));
    EXPECT_TRUE(rig.backend->requestLog().isEmpty());
}

TEST(TaskNotificationServiceTest, TheStandInTellsTheInboxAboutNewAndReadRows)
{
    TaskInboxRig rig;
    rig.add(Json{{"id", "n1"}, {"title", "Assigned"}});
    EXPECT_TRUE(test::waitForTask(rig.service->markAsRead(QStringLiteral("n1"))));
    EXPECT_TRUE(test::waitForTask(rig.service->markAllAsRead()));
    QStringList kinds;
    QList<Json> data;
    for (const auto& [id, frame] : rig.backend->store().inboxAfter(rig.alice.userId, 0, 0, 50)) {
        kinds.append(QString::fromStdString(frame.value("type", std::string())));
        data.append(frame.value("data", Json()));
    }
    ASSERT_EQ(kinds, (QStringList{QStringLiteral("notifications.created"), QStringLiteral("notifications.read"),
                                  QStringLiteral("notifications.read")}));
    EXPECT_EQ(data[0]["notification"]["id"], "n1");
    EXPECT_EQ(data[1], (Json{{"ids", Json::array({"n1"})}, {"all", false}}));
    EXPECT_EQ(data[2], (Json{{"ids", Json::array()}, {"all", true}}));
}

} // namespace
} // namespace tolvik
