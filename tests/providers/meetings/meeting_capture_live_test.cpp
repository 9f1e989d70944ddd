#include "providers/meetings/meeting_capture_live.h"

#include "providers/state/state_container.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/session/account_session.h"
#include "support/test_session.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The assistant bar's "recording now" is the signed-in account's: one holder for the window that
// moves with each switch, shows nothing signed out, and never hears a former account's capture.
TEST(MeetingCaptureLive, FollowsTheCaptureOfTheAccountSignedInNow)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    MeetingCaptureLive& live = window.state().read(meetingCaptureLiveProvider);
    EXPECT_FALSE(live.state());

    AccountSession& adas = window.signIn(ada);
    MeetingCaptureService::of(adas).setLiveCapture(LiveCapture{QStringLiteral("rec-a"), std::nullopt});
    EXPECT_TRUE(live.state());
    MeetingCaptureService::of(adas).setLiveCapture(std::nullopt);
    EXPECT_FALSE(live.state());
    MeetingCaptureService::of(adas).setLiveCapture(LiveCapture{QStringLiteral("rec-a"), std::nullopt});

    // Ada was recording; Bob, who signs in next, is not.
    AccountSession& bobs = window.signIn(bob);
    EXPECT_EQ(&window.state().read(meetingCaptureLiveProvider), &live);
    EXPECT_FALSE(live.state());
    MeetingCaptureService::of(bobs).setLiveCapture(LiveCapture{QStringLiteral("rec-b"), QStringLiteral("r1")});
    EXPECT_TRUE(live.state());

    window.signOut();
    EXPECT_FALSE(live.state());
}

} // namespace
} // namespace tolvik
