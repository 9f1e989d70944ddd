#include "providers/feedback/bug_report_sending.h"

#include "providers/state/state_container.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

// A window's bug report goes out as whoever is signed in on it at the send: Ada, then Bob after a
// switch; with nobody signed in, or the window gone, it fails "Not authenticated" unsent.
TEST(BugReportSend, GoesAsTheWindowsAccountAtTheSend)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    auto window = std::make_unique<test::TestWindow>(process);
    const BugReportSend send = bugReportSendOf(window->state());
    const QString path = QStringLiteral("/api/v1/bug-reports/");
    const BugReport report{QStringLiteral("The sidebar flickers"), std::nullopt, QString(), QStringLiteral("chats")};

    process.backend()->clearRequestLog();
    EXPECT_THROW(test::waitForTask(send(report)), BugReportError);
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());

    window->signIn(ada);
    test::waitForTask(send(report));
    window->signOut();
    window->signIn(bob);
    test::waitForTask(send(report));
    const auto heard = process.backend()->requestsTo(path, "POST");
    ASSERT_EQ(heard.size(), 2);
    EXPECT_EQ(heard[0].bearerToken(), ada.credentials().currentToken()->toUtf8());
    EXPECT_EQ(heard[1].bearerToken(), bob.credentials().currentToken()->toUtf8());

    window.reset();
    process.backend()->clearRequestLog();
    EXPECT_THROW(test::waitForTask(send(report)), BugReportError);
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

} // namespace
} // namespace tolvik
