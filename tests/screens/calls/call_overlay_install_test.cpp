#include "screens/calls/call_overlay_install.h"

#include "providers/calls/call_page/call_page_state.h"
#include "screens/calls/call_overlay_wrapper.h"
#include "screens/calls/call_page.h"
#include "widgets/calls/call_page_view.h"

#include "providers/calls/call_page/call_page_teardown.h"
#include "support/pump_until.h"
#include "support/task_outcome.h"
#include "support/ui/snack_window.h"
#include "support/test_session.h"

#include "providers/calls/account_call_media.h"

#include <gtest/gtest.h>

#include <QPointer>

namespace tolvik {
namespace {

TEST(CallOverlayInstall, ThePageSpeaksForTheSignedInAccountAndGoesWithIt)
{
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    window.signIn(ada);
    int resets = 0;
    QWidget frame;
    CallOverlayWrapper* wrapper = installCallOverlay(new QWidget, window.state(), {}, [&resets] { ++resets; });
    wrapper->setParent(&frame);
    frame.resize(900, 600);
    wrapper->resize(900, 600);
    frame.show();
    CallOverlayController& controller = wrapper->controller();
    EXPECT_EQ(CallSurfaces::installed(), &controller);

    CallStart call;
    call.room.id = QStringLiteral("room-1");
    call.room.name = QStringLiteral("General");
    call.sessionId = QStringLiteral("call_abc");
    controller.show(call);
    QPointer<CallPage> page = wrapper->page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->state().callName(), QStringLiteral("General"));

    // The process has no media maker: the account's media says why and the page waits in pre-join.
    process.clock().advanceMs(0);
    ASSERT_TRUE(test::pumpUntil([&] { return page->view()->shown().notice.has_value(); }));
    EXPECT_EQ(page->view()->shown().body, CallPageBody::preJoin);
    EXPECT_EQ(page->view()->shown().status, QString::fromLatin1(AccountCallMedia::kMediaUnavailable));

    // Signing out ends the call and drops its page at once, before the account goes.
    window.signOut();
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(controller.state(), CallOverlayState::none);
    EXPECT_EQ(resets, 1);

    // Signed out, a call cannot be hosted: the surface does not stay up over nothing.
    controller.show(call);
    EXPECT_EQ(controller.state(), CallOverlayState::none);
    EXPECT_EQ(wrapper->page(), nullptr);
}

TEST(CallOverlayInstall, TheHeldCallNoticeTellsHowItsSnackBarWentAway)
{
    struct Case
    {
        const char* what;
        std::function<void(SnackBarHost&)> close;
        CallNoticeClose expected;
    };
    const QList<Case> cases{
        {"the user's close", [](SnackBarHost& bars) { bars.dismissCurrent(); }, CallNoticeClose::dismissed},
        {"another bar clearing it", [](SnackBarHost& bars) { bars.clear(); }, CallNoticeClose::replaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SnackWindow window;
        CallNotice notice;
        notice.message = QStringLiteral("Your held call is waiting");
        notice.actionLabel = QStringLiteral("Resume");
        auto closed = test::followTask(showCallNotice(&window.window, notice));
        ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
        EXPECT_EQ(window.snacks->currentText(), notice.message);
        c.close(*window.snacks);
        ASSERT_TRUE(test::pumpUntil([&] { return closed->done; }));
        ASSERT_TRUE(closed->value.has_value());
        EXPECT_EQ(*closed->value, c.expected);
    }
    // No bar host to show it on: hidden, and the offer comes back later.
    QWidget bare;
    auto closed = test::followTask(showCallNotice(&bare, CallNotice{}));
    ASSERT_TRUE(test::pumpUntil([&] { return closed->done; }));
    ASSERT_TRUE(closed->value.has_value());
    EXPECT_EQ(*closed->value, CallNoticeClose::hidden);
}

} // namespace
} // namespace tolvik
