#include "app_bootstrap/startup/process_wiring.h"
#include "services/auth/process_sign_in.h"

#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/application_fixture.h"
#include "database/chat/chat_cache_ownership.h"
#include "database/chat/chat_database_helper.h"
#include "app_bootstrap/env_file_variable.h"
#include "app_bootstrap/tolvik_app.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/memory_session_store.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "services/chat/chat_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/media/chat_audio_session.h"
#include "services/meetings/account_meeting_capture_port.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/presence/active_presence_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_host.h"
#include "support/fakes/recording_host_channels.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace tolvik {
namespace {

using ProcessWiringTest = test::ApplicationFixture;

// The app hands its window's root the process context and the session host; nobody is bound yet.
TEST_F(ProcessWiringTest, TheWindowsStateFollowsTheApplicationsSessionHost)
{
    test::EnvFileVariable variable(writeEnv("SUPABASE_URL=http://127.0.0.1:8787\nSUPABASE_ANON_KEY=dev-anon-key\n"
                                            "BACKEND_URL=http://127.0.0.1:8787\n"));
    Application application(LaunchOptions{}, quietStart());
    ASSERT_TRUE(application.start());
    ProcessWiring* wiring = application.processWiring();
    ASSERT_NE(wiring, nullptr);
    ASSERT_TRUE(test::tryUntil([&] { return bool(application.mainWindow()->findChild<TolvikApp*>() != nullptr); }, 8000));
    StateContainer& state = application.mainWindow()->findChild<TolvikApp*>()->state();
    EXPECT_EQ(state.sessionHost(), &wiring->sessions());
    EXPECT_EQ(state.process(), &wiring->context());
    EXPECT_EQ(state.session(), nullptr);
    EXPECT_EQ(&wiring->context().slots, &AccountSlots::instance());
    // The sign-in machinery the window's sign-in state reads is the one the start made.
    const SignInServices& signIn = wiring->sessions().signIn();
    ASSERT_NE(signIn.hosted, nullptr);
    EXPECT_EQ(signIn.secureStorage, &SecureLocalStorage::instance());
    EXPECT_NE(signIn.sessions, nullptr);
    ASSERT_TRUE(signIn.credentialsFor);
    EXPECT_EQ(signIn.credentialsFor(QStringLiteral("wired-user")).currentToken(), std::nullopt);
    // The process-wide account objects see that same client's session.
    EXPECT_TRUE(process_sign_in::ready());
    EXPECT_EQ(process_sign_in::userId(), std::nullopt);
}

// A bound user's session reads the tokens of the client it was given at each call, and nothing
// once that client is gone.
TEST(ProcessWiring, ASessionsCredentialsFollowTheAppsSignInClient)
{
    MemorySessionStore store;
    HostedAuthClient::Options options;
    options.projectUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
    options.anonKey = QStringLiteral("anon");
    options.store = &store;
    auto client = std::make_unique<HostedAuthClient>(options);
    const SessionCredentials credentials = appSignInServices(*client).credentialsFor(QStringLiteral("user-1"));
    EXPECT_EQ(credentials.userId, QStringLiteral("user-1"));
    EXPECT_EQ(credentials.currentToken(), std::nullopt);

    AuthSession session;
    session.accessToken = QStringLiteral("head.body.sig");
    AuthUser user;
    user.id = QStringLiteral("user-1");
    user.email = QStringLiteral("one@example.com");
    session.user = user;
    test::waitForTask(client->adoptSession(session));
    EXPECT_EQ(credentials.currentToken(), QStringLiteral("head.body.sig"));
    EXPECT_EQ(credentials.email(), QStringLiteral("one@example.com"));

    // Another user signed in on the same client since: user-1's session speaks as nobody, never as them.
    AuthSession next = session;
    next.accessToken = QStringLiteral("head.other.sig");
    next.user->id = QStringLiteral("user-2");
    next.user->email = QStringLiteral("two@example.com");
    test::waitForTask(client->adoptSession(next));
    EXPECT_EQ(credentials.currentToken(), std::nullopt);
    EXPECT_EQ(test::waitForTask(credentials.freshToken()), std::nullopt);
    EXPECT_EQ(credentials.email(), std::nullopt);
    EXPECT_EQ(appSignInServices(*client).credentialsFor(QStringLiteral("user-2")).currentToken(),
              QStringLiteral("head.other.sig"));

    client.reset();
    EXPECT_EQ(credentials.currentToken(), std::nullopt);
    EXPECT_EQ(credentials.email(), std::nullopt);
}

// The app's session makes every member itself and binds and clears them: the process's slots hold
// no clearer of an account's member, so none runs twice or reaches a member of another session.
TEST(ProcessWiring, TheAppsSessionOwnsBindsAndClearsItsMembers)
{
    ProcessWiring wiring;
    EXPECT_EQ(&wiring.context().preferences, &Preferences::instance());
    const AccountSlots& processSlots = wiring.context().slots;
    for (const AccountSlot slot : {AccountSlot::InboxRouterStop, AccountSlot::GatewayReset, AccountSlot::PresenceReset,
                                   AccountSlot::ChatDatabaseSignOut, AccountSlot::ChatDatabaseClearAll,
                                   AccountSlot::ChatCacheBind, AccountSlot::PresenceStart})
        EXPECT_FALSE(processSlots.has(slot)) << accountSlotName(slot);

    SessionCredentials credentials;
    credentials.userId = QStringLiteral("wired-user");
    credentials.currentToken = [] { return std::optional<QString>(); };
    credentials.freshToken = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    AccountSession* session = test::waitForTask(wiring.sessions().begin(credentials));
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->borrows());
    // The session's own connection speaks as the bound user, whoever the process's sign-in shows.
    EXPECT_EQ(session->gateway().userId(), std::optional<QString>(QStringLiteral("wired-user")));
    for (const AccountSlot slot : test::testSignOutSlots())
        EXPECT_TRUE(session->teardown().has(slot)) << accountSlotName(slot);
    EXPECT_EQ(session->chatDatabase().ownership().activeOwnerId(), QStringLiteral("wired-user"));
    test::waitForTask(wiring.sessions().end());
    EXPECT_EQ(wiring.sessions().current(), nullptr);
}

// Chat playback yields the audio to a call of the account signed in now, and to nobody's once
// that account's session ended.
TEST(ProcessWiring, ChatPlaybackYieldsTheAudioToTheSignedInAccountsCall)
{
    ProcessWiring wiring;
    ChatAudioSession& audio = ChatAudioSession::instance();
    EXPECT_FALSE(audio.callHoldsAudio());
    SessionCredentials credentials;
    credentials.userId = QStringLiteral("caller");
    credentials.currentToken = [] { return std::optional<QString>(); };
    credentials.freshToken = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    AccountSession* session = test::waitForTask(wiring.sessions().begin(credentials));
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(audio.callHoldsAudio());
    session->activePresence().setInCall(true);
    EXPECT_TRUE(audio.callHoldsAudio());
    EXPECT_FALSE(audio.acquire());
    test::waitForTask(wiring.sessions().end());
    EXPECT_FALSE(audio.callHoldsAudio());
}

// One meeting capture port for the process: the host's events on "tolvik/mic_monitor" reach the
// signed-in account's capture service, and nobody's once that session ended.
TEST(ProcessWiring, MeetingCaptureFollowsTheSignedInAccount)
{
    test::RecordingHostChannels host;
    {
        ProcessWiring wiring;
        auto* port = dynamic_cast<AccountMeetingCapturePort*>(MeetingCapturePort::installed());
        ASSERT_NE(port, nullptr);
        EXPECT_TRUE(host.hasAppHandler(AccountMeetingCapturePort::kChannel));
        EXPECT_EQ(port->bound(), nullptr);

        SessionCredentials credentials;
        credentials.userId = QStringLiteral("recorder");
        credentials.currentToken = [] { return std::optional<QString>(); };
        credentials.freshToken = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        AccountSession* session = test::waitForTask(wiring.sessions().begin(credentials));
        ASSERT_NE(session, nullptr);
        MeetingCaptureService& capture = MeetingCaptureService::of(*session);
        EXPECT_EQ(port->bound(), &capture);
        test::waitForTask(host.callApp(AccountMeetingCapturePort::kChannel, QStringLiteral("captureStarted"),
                                       Json{{"recordingId", "r1"}, {"appName", "Zoom"}}));
        EXPECT_TRUE(capture.isCapturing());
        EXPECT_TRUE(port->isCapturing());

        test::waitForTask(wiring.sessions().end());
        EXPECT_EQ(port->bound(), nullptr);
        EXPECT_FALSE(port->isCapturing());
    }
    EXPECT_EQ(MeetingCapturePort::installed(), nullptr) << "the port goes with the wiring";
    EXPECT_FALSE(host.hasAppHandler(AccountMeetingCapturePort::kChannel));
}

} // namespace
} // namespace tolvik
