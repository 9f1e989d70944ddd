#include "providers/notifications/notification_tray_sources.h"

#include "providers/state/state_container.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/notifications/local_notification_service.h"
#include "services/session/account_session.h"
#include "services/tasks/task_notification_service.h"
#include "utils/json/json.h"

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
        sources.inbox = &inbox;
        sources.openSignal = &openSignal;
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
    TaskNotificationService inbox;
    LocalNotificationService openSignal{nullptr, nullptr, nullptr};
};

// Signed out there is nothing to hear, invitations cannot be answered and a restore goes out as
// nobody's (and fails); what the caller gave stays.
TEST_F(NotificationTraySourcesTest, SignedOutNothingIsHeardOrAnsweredAsSomeone)
{
    NotificationTraySources sources = filled();
    EXPECT_EQ(sources.inbox, &inbox);
    EXPECT_EQ(sources.openSignal, &openSignal);
    EXPECT_EQ(sources.router, nullptr);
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
    EXPECT_EQ(sources.router, &session.inboxRouter());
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

} // namespace
} // namespace tolvik
