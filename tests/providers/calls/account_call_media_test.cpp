#include "providers/calls/account_call_media.h"

#include "providers/state/state_container.h"
#include "services/calls/call_device_prefs.h"
#include "services/calls/call_hold_controller.h"
#include "services/session/process_context.h"
#include "utils/prefs/preferences.h"

#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A hold is the account's own: it tells the other participants with that account's token, marks
// the call under that user, and the next account starts with nothing held.
TEST(AccountCallMedia, AHoldTellsThePeersAsItsAccountAndStaysWithIt)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestSignIn bob(process, process.account(QStringLiteral("bob@example.com")));
    test::TestWindow window(process);
    EXPECT_EQ(callMediaOf(window.state()), nullptr);

    AccountSession& adaSession = window.signIn(ada);
    AccountCallMedia* media = callMediaOf(window.state());
    ASSERT_NE(media, nullptr);
    EXPECT_TRUE(test::waitForTask(media->hold().hold(QStringLiteral("call-7"))));
    const QString path = QStringLiteral("/api/v1/calls/call-7/hold");
    ASSERT_TRUE(test::pumpUntil([&] { return !process.backend()->requestsTo(path).isEmpty(); }));
    const auto sent = process.backend()->requestsTo(path);
    EXPECT_EQ(sent.first().queryValue(QStringLiteral("held")), QStringLiteral("true"));
    EXPECT_EQ(QString::fromUtf8(sent.first().bearerToken()), adaSession.credentials().currentToken().value_or(QString()));
    const QString heldKey = QStringLiteral("callHeld_") + ada.account().userId + QStringLiteral("_call-7");
    EXPECT_EQ(process.context().preferences.getBool(heldKey), true);

    test::waitForTask(media->devicePreferences().update(ada.account().userId, [](CallDevicePrefs prefs) {
        prefs.outputVolume = 40;
        return prefs;
    }));

    window.signOut();
    EXPECT_EQ(callMediaOf(window.state()), nullptr);
    window.signIn(bob);
    AccountCallMedia* bobs = callMediaOf(window.state());
    ASSERT_NE(bobs, nullptr);
    EXPECT_FALSE(bobs->hold().isHeld(QStringLiteral("call-7")));
    EXPECT_EQ(test::waitForTask(bobs->devicePreferences().load(bob.account().userId)).outputVolume, 100);
    EXPECT_EQ(test::waitForTask(bobs->devicePreferences().load(ada.account().userId)).outputVolume, 40);
}

} // namespace
} // namespace tolvik
