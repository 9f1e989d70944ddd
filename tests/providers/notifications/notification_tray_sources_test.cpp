#include "providers/notifications/notification_tray_sources.h"

#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/notifications/local_notification_service.h"
#include "services/session/account_session.h"
#include "services/tasks/task_notification_service.h"
#include "utils/json/json.h"

#include "event_hub.h"
#include "store.h"
#include "tasks/task_inbox_routes.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class NotificationTraySourcesTest : public ::testing::Test
{
protected:
    // The sources with the inbox and banner feed of the test (the process's are not its business).
    NotificationTraySources filled()
    {
        NotificationTraySources sources;
        sources.inbox = notificationTrayInboxOf(inbox);
        sources.onOpenRequest = notificationTrayOpenRequestsOf(openSignal);
        fillNotificationTraySources(window.state(), sources);
        return sources;
    }
    QList<devbackend::HttpRequest> sentTo(const QString& path)
    {
        QList<devbackend::HttpRequest> out;
        for (const devbackend::HttpRequest& request : process.backend()->requestLog())
            if (request.path == path)
                out.append(request);
        return out;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"))};
    test::TestWindow window{process};
    TaskNotificationService inbox{process.context().transport, {}};
    LocalNotificationService openSignal{nullptr, nullptr, nullptr};
};

// Signed out there is nothing to hear, invitations cannot be answered and a restore goes out as
// nobody's (and fails); what the caller gave stays.
TEST_F(NotificationTraySourcesTest, SignedOutNothingIsHeardOrAnsweredAsSomeone)
{
    NotificationTraySources sources = filled();
    EXPECT_TRUE(sources.inbox);
    EXPECT_TRUE(sources.onOpenRequest);
    EXPECT_FALSE(sources.onInboxEvent);
    EXPECT_FALSE(sources.onReconnect);
    ASSERT_TRUE(sources.acceptInvite && sources.declineInvite && sources.openRoom);
    EXPECT_THROW(test::waitForTask(sources.acceptInvite(QStringLiteral("inv-1"))), NotSignedInException);
    EXPECT_THROW(test::waitForTask(sources.declineInvite(QStringLiteral("inv-1"))), NotSignedInException);

    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/documents/d1/restore"),
                                     devbackend::ScriptedAnswer::json(200, Json::object()));
    process.backend()->clearRequestLog();
    ASSERT_TRUE(sources.restoreDocument);
    EXPECT_FALSE(test::waitForTask(sources.restoreDocument(QStringLiteral("d1"))));
    for (const devbackend::HttpRequest& request : sentTo(QStringLiteral("/api/v1/documents/d1/restore")))
        EXPECT_TRUE(request.header("Authorization").isEmpty());
}

// Signed in the tray hears the session's inbox and reconnects, and its restores speak as the
// account: a refused terminal restore says the backend's reason.
TEST_F(NotificationTraySourcesTest, SignedInItHearsAndRestoresAsTheAccount)
{
    AccountSession& session = window.signIn(ada);
    NotificationTraySources sources = filled();
    ASSERT_TRUE(sources.onInboxEvent);
    int heard = 0;
    std::function<void()> stopHearing = sources.onInboxEvent([&heard] { ++heard; });
    Q_EMIT session.inboxRouter().notifications(
        InboxEvent{QStringLiteral("notifications.created"), {}, Json::object(), ada.account().userId});
    stopHearing();
    Q_EMIT session.inboxRouter().notifications(
        InboxEvent{QStringLiteral("notifications.created"), {}, Json::object(), ada.account().userId});
    EXPECT_EQ(heard, 1);
    ASSERT_TRUE(sources.onReconnect);
    std::function<void()> remove = sources.onReconnect([] {});
    ASSERT_TRUE(remove);
    remove();

    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/documents/d1/restore"),
                                     devbackend::ScriptedAnswer::json(200, Json::object()));
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/runs/run-1/attach"),
                                     devbackend::ScriptedAnswer::json(409, Json{{"detail", "The run has ended"}}));
    process.backend()->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(sources.restoreDocument(QStringLiteral("d1"))));
    const QList<devbackend::HttpRequest> restores = sentTo(QStringLiteral("/api/v1/documents/d1/restore"));
    ASSERT_EQ(restores.size(), 1);
    EXPECT_EQ(restores[0].header("Authorization"), QByteArray("Bearer ") + ada.credentials().currentToken()->toUtf8());

    const std::optional<QString> failure =
        test::waitForTask(sources.restoreTerminal(QStringLiteral("task-1"), QStringLiteral("run-1")));
    EXPECT_EQ(failure, std::optional<QString>(QStringLiteral("The run has ended")));
    const QList<devbackend::HttpRequest> attaches = sentTo(QStringLiteral("/api/v1/runs/run-1/attach"));
    ASSERT_EQ(attaches.size(), 1);
    EXPECT_EQ(Json::parse(attaches[0].body.toStdString()).value("task_id", std::string()), "task-1");
}

// The tray's ports over the services it is given: a banner's open request is heard until the tray
// stops listening, and the inbox calls reach that inbox.
TEST_F(NotificationTraySourcesTest, ThePortsReachTheServicesTheyWereMadeOver)
{
    int opens = 0;
    const NotificationTrayHook openRequests = notificationTrayOpenRequestsOf(openSignal);
    std::function<void()> stop = openRequests([&opens] { ++opens; });
    openSignal.openNotificationTray();
    stop();
    openSignal.openNotificationTray();
    EXPECT_EQ(opens, 1);

    devbackend::standInAddTaskNotification(process.backend()->store(), process.backend()->events(),
                                           ada.account().userId, Json{{"id", "n1"}});
    TaskNotificationServiceOptions adasOptions;
    const QString base = process.backend().baseUrl().toString();
    adasOptions.backendUrl = [base] { return base; };
    adasOptions.accessToken = [token = ada.account().accessToken] { return std::optional<QString>(token); };
    TaskNotificationService adas(process.context().transport, adasOptions);
    const NotificationTrayInbox calls = notificationTrayInboxOf(adas);
    ASSERT_TRUE(calls);
    const std::optional<TaskInbox> rows = test::waitForTask(calls.fetch());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->rows.size(), 1);
    EXPECT_EQ(rows->rows[0].value("id", std::string()), "n1");
    process.backend()->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(calls.remove(QStringLiteral("n1"))));
    EXPECT_EQ(process.backend()->requestLog().size(), 1);
    EXPECT_FALSE(test::waitForTask(calls.fetch())->rows.size());
}

// Without an inbox of its own the tray reads the inbox of the account signed in on the window at
// each call: nothing is sent while signed out, and the next account never sees the last one's.
TEST_F(NotificationTraySourcesTest, TheWindowsInboxIsTheSignedInAccounts)
{
    NotificationTraySources sources;
    sources.onOpenRequest = notificationTrayOpenRequestsOf(openSignal);
    fillNotificationTraySources(window.state(), sources);
    ASSERT_TRUE(sources.inbox);
    const auto sentToInbox = [this] {
        return sentTo(QStringLiteral("/api/notifications/task")).size() +
               sentTo(QStringLiteral("/api/notifications/task/read-all")).size();
    };
    process.backend()->clearRequestLog();
    EXPECT_FALSE(test::waitForTask(sources.inbox.fetch()));
    EXPECT_FALSE(test::waitForTask(sources.inbox.markAllAsRead()));
    EXPECT_EQ(sentToInbox(), 0);

    test::TestSignIn bea{process, process.account(QStringLiteral("bea@example.com"))};
    devbackend::standInAddTaskNotification(process.backend()->store(), process.backend()->events(),
                                           ada.account().userId, Json{{"id", "ada-1"}});
    devbackend::standInAddTaskNotification(process.backend()->store(), process.backend()->events(),
                                           bea.account().userId, Json{{"id", "bea-1"}});
    AccountSession& adas = window.signIn(ada);
    EXPECT_EQ(&TaskNotificationService::of(adas), &TaskNotificationService::of(adas));
    std::optional<TaskInbox> inbox = test::waitForTask(sources.inbox.fetch());
    ASSERT_TRUE(inbox);
    ASSERT_EQ(inbox->rows.size(), 1);
    EXPECT_EQ(inbox->rows[0].value("id", std::string()), "ada-1");
    const QList<devbackend::HttpRequest> fetches = sentTo(QStringLiteral("/api/notifications/task"));
    ASSERT_FALSE(fetches.isEmpty());
    EXPECT_EQ(fetches.last().header("Authorization"), QByteArray("Bearer ") + ada.credentials().currentToken()->toUtf8());

    window.signOut();
    window.signIn(bea);
    inbox = test::waitForTask(sources.inbox.fetch());
    ASSERT_TRUE(inbox);
    ASSERT_EQ(inbox->rows.size(), 1);
    EXPECT_EQ(inbox->rows[0].value("id", std::string()), "bea-1");
}

} // namespace
} // namespace tolvik
