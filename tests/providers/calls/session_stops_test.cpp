#include "providers/calls/session_stops.h"

#include "providers/calls/account_calls.h"
#include "services/calls/call_queue_service.h"

#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The stops of a window act on the account signed in when they run, not the one of when they were
// made: a sign-out after an account switch clears the current account's waiting calls.
TEST(SessionStops, AWindowsStopsClearTheAccountSignedInWhenTheyRun)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);

    // Signed out there is no queue to clear and the banners have no account: nothing fails.
    SessionStops signedOut = SessionStops::forWindow(window.state());
    signedOut.stopRingtone = nullptr; // the device's sounds are not this test's
    test::waitForTask(stopSessionServices(signedOut));

    window.signIn(ada);
    SessionStops stops = SessionStops::forWindow(window.state());
    stops.stopRingtone = nullptr;
    ASSERT_TRUE(stops.clearCallQueue);
    ASSERT_TRUE(stops.unsubscribeBanners);
    window.signOut();
    window.signIn(bob);
    CallQueueService* queue = callQueueOf(window.state());
    ASSERT_NE(queue, nullptr);
    queue->enqueue(QStringLiteral("invite-1"));
    ASSERT_FALSE(queue->waiting().isEmpty());

    test::waitForTask(stopSessionServices(stops));
    EXPECT_TRUE(queue->waiting().isEmpty());
}

} // namespace
} // namespace tolvik
