#include "providers/calls/account_call_media.h"

#include "providers/state/state_container.h"
#include "services/calls/call_device_prefs.h"
#include "services/calls/call_hold_controller.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/scripted_media_client.h"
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

// Without a media client the account's calls say so, and no engine is made to fail later.
TEST(AccountCallMedia, WithoutAMediaClientCallsSayMediaIsUnavailable)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    window.signIn(ada);
    AccountCallMedia* media = callMediaOf(window.state());
    ASSERT_NE(media, nullptr);
    const CallMediaAvailability availability = media->mediaAvailability();
    EXPECT_FALSE(availability.available);
    EXPECT_EQ(availability.message, QString::fromUtf8(AccountCallMedia::kMediaUnavailable));
    EXPECT_EQ(media->mediaClient(), nullptr);
    EXPECT_EQ(media->makeEngine(QStringLiteral("c1"), CallMediaCredentials{}, {}), nullptr);

    // A maker that finds its library missing counts the same.
    process.context().makeCallMediaClient = [](MediaDevicePicks, QString& whyNot) -> std::unique_ptr<CallMediaClient> {
        whyNot = QStringLiteral("GStreamer element webrtcbin is not installed");
        return nullptr;
    };
    window.signOut();
    window.signIn(ada);
    EXPECT_FALSE(callMediaOf(window.state())->mediaAvailability().available);
}

// The process's maker is asked once per account, with picks that read that user's saved devices;
// engines run over the client and keep it alive past sign-out.
TEST(AccountCallMedia, EnginesRunOverTheClientTheMakerGaveTheAccount)
{
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    int made = 0;
    ScriptedMediaClient* client = nullptr;
    MediaDevicePicks picks;
    process.context().makeCallMediaClient = [&](MediaDevicePicks given, QString&) -> std::unique_ptr<CallMediaClient> {
        ++made;
        picks = std::move(given);
        auto scripted = std::make_unique<ScriptedMediaClient>();
        client = scripted.get();
        return scripted;
    };
    window.signIn(ada);
    AccountCallMedia* media = callMediaOf(window.state());
    ASSERT_NE(media, nullptr);
    EXPECT_TRUE(media->mediaAvailability().available);
    EXPECT_EQ(media->mediaClient(), client);
    EXPECT_EQ(made, 1);

    ASSERT_TRUE(picks);
    EXPECT_EQ(picks(MediaDeviceKind::audioInput), std::nullopt);
    test::waitForTask(media->devicePreferences().update(ada.account().userId, [](CallDevicePrefs prefs) {
        prefs.microphoneId = QStringLiteral("desk-mic");
        prefs.speakerId = QStringLiteral("headset");
        return prefs;
    }));
    EXPECT_EQ(picks(MediaDeviceKind::audioInput), QStringLiteral("desk-mic"));
    EXPECT_EQ(picks(MediaDeviceKind::audioOutput), QStringLiteral("headset"));
    EXPECT_EQ(picks(MediaDeviceKind::videoInput), std::nullopt);

    const CallMediaCredentials credentials{QStringLiteral("ws://127.0.0.1:9/media"), QStringLiteral("call-c1"),
                                           QStringLiteral("mt_token"), ada.account().userId};
    std::shared_ptr<CallMediaEngine> engine = media->makeEngine(QStringLiteral("c1"), credentials, {});
    ASSERT_NE(engine, nullptr);
    test::waitForTask(engine->join(false, true));
    EXPECT_TRUE(engine->isConnected());
    ASSERT_EQ(client->connects.size(), 1);
    EXPECT_EQ(client->connects[0], qMakePair(credentials.url, credentials.token));

    // Signing out ends the session but not a call still being left.
    window.signOut();
    EXPECT_EQ(client->liveRooms(), 1);
    test::waitForTask(engine->leave());
    EXPECT_TRUE(engine->hasLeft());
    EXPECT_EQ(client->liveRooms(), 0);
    engine.reset();
}

} // namespace
} // namespace tolvik
