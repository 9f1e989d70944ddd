#include "app_bootstrap/startup/process_wiring.h"

#include "core/theme/theme_controller.h"
#include "platform/host_channels.h"
#include "platform/linux/display_gl.h"
#include "platform/secure_store.h"
#include "services/account/account_cleanup.h"
#include "services/analytics/analytics.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/process_sign_in.h"
#include "services/auth/protected_data_gate.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "services/auth/token_refresh.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/gateway/idle_watcher.h"
#include "services/http/http_transport.h"
#include "services/media/audio_recording_service.h"
#include "services/media/chat_audio_session.h"
#include "services/media/screen_recording_service.h"
#include "services/session/session_scheduled_meetings.h"
#include "services/presence/active_presence_service.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_host.h"
#include "services/sync/sync_coordinator.h"
#include "providers/cache/cache_orchestrator.h"
#include "services/notifications/entry_trace.h"
#include "services/calls/call_trace.h"
#include "services/notifications/fcm_service.h"
#include "services/notifications/apns_token_service.h"
#include "services/chat/chat_trace.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"
#include "platform/linux/meeting_notices/meeting_notices_host.h"
#include "services/browser_bridge/browser_bridge_local_server.h"
#include "services/meetings/account_meeting_capture_port.h"
#include "services/meetings/meeting_capture_outbox.h"
#include "platform/linux/meeting_host/meeting_host.h"
#include "platform/linux/meeting_host/meeting_pill_host.h"
#include "platform/linux/tracker_signals/linux_tracker_host.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "services/device/device_info_service.h"
#include "app_bootstrap/startup/meeting_pill_view.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/meetings/meeting_live_service.h"
#include "services/meetings/meeting_notices.h"
#include "services/notifications/local_notification_service.h"
#include "services/photos/photo_library.h"
#include "utils/time/clock.h"
#include "widgets/web/web_editor_hosting.h"

#include <QPointer>

#include <QApplication>
#include <QGuiApplication>

namespace tolvik {

ProcessWiring::ProcessWiring(CallMediaClientMaker callMedia, MicrophoneMaker microphone,
                             MeetingHostNativesMaker meetingNatives)
    : _context(std::make_unique<ProcessContext>(ProcessContext{
          Clock::instance(), Scheduler::instance(), Preferences::instance(), HttpTransport::instance(),
          HostChannels::instance(), SecureStore::instance(), Analytics::instance(), cpuPool(), &IdleWatcher::instance(),
          &ThemeController::instance(), AccountSlots::instance(), ProcessContext::defaultFolders()}))
    , _sessions(std::make_unique<SessionHost>(*_context))
    // The "meet/" links join through the signed-in account's session.
    , _meetings(std::make_unique<SessionScheduledMeetings>(*_sessions))
    , _webEditors(std::make_unique<WebEditorHosting>(Scheduler::instance()))
    , _recorder(std::make_unique<AudioRecordingService>(microphone ? microphone() : nullptr))
    , _captureOutbox(std::make_unique<MeetingCaptureOutbox>(Preferences::instance(),
                                                            MeetingCaptureOutbox::defaultRecordingsRoot(),
                                                            Scheduler::instance()))
{
    _context->recorder = _recorder.get();
    // Made here, over the channels it lives with, so it never outlives them.
    _screenRecorder = std::make_unique<ScreenRecordingService>(_context->host);
    _context->screenRecorder = _screenRecorder.get();
    _context->captureOutbox = _captureOutbox.get();
    _context->banners = &LocalNotificationService::instance();
    _context->entries = &EntryTrace::instance();
    _context->webEditors = _webEditors.get();
    // A display with software GL only draws the web layer without GL, as offscreen does.
    _webEditors->setDisplayGl(
        [] { return displayGlIsSoftwareOnly(currentDisplayGlFacts()) ? WebLayerGl::software : WebLayerGl::gpu; });
    _context->photos = &PhotoLibrary::instance();
    _context->makeCallMediaClient = std::move(callMedia);
    // Meeting capture follows the signed-in account: the port stays, the service is the session's.
    _capturePort = std::make_unique<AccountMeetingCapturePort>(HostChannels::instance());
    MeetingCapturePort::install(_capturePort.get());
    _capturePort->setExtensionConnected([] { return BrowserBridgeLocalServer::instance().extensionConnected(); });
    // This process draws the meeting cards itself.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        _noticesHost = std::make_unique<MeetingNoticesHost>(_context->host);
        _noticesHost->install();
    }
    // This process is the meeting host on Linux: it records calls for whichever account listens.
    MeetingHost::Parts meetingHost;
    meetingHost.channels = &_context->host;
    meetingHost.clock = &_context->clock;
    meetingHost.recordingsRoot = _captureOutbox->recordingsRoot();
    meetingHost.scheduler = &_context->scheduler;
    if (meetingNatives) {
        MeetingHostNatives natives = meetingNatives();
        meetingHost.recorder = std::move(natives.recorder);
        meetingHost.streams = std::move(natives.streams);
        meetingHost.windowTitles = std::move(natives.windowTitles);
    }
    _meetingHost = std::make_unique<MeetingHost>(std::move(meetingHost));
    _meetingHost->install();
    // The tracker hears whether another app records from the microphone from the same watch.
    LinuxTrackerHost::install(_context->host, _meetingHost->streams());
    // The host draws the recording pill (the call screen draws none of its own).
    MeetingPillHost::Parts pill;
    pill.channels = &_context->host;
    pill.clock = &_context->clock;
    pill.scheduler = &_context->scheduler;
    pill.makeView = &makeMeetingPillWindow;
    pill.appActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    _meetingPill = std::make_unique<MeetingPillHost>(std::move(pill));
    // The cards' host answers the channel and hands the pill its "setRecording"; without it the
    // pill answers the channel alone.
    if (_noticesHost)
        _noticesHost->setPillSink([pill = _meetingPill.get()](const Json& state) { pill->setRecording(state); });
    else
        _meetingPill->install();
    QObject::connect(_sessions.get(), &SessionHost::sessionChanged, _capturePort.get(),
                     [port = _capturePort.get()](AccountSession* session) {
                         port->bind(session ? &MeetingCaptureService::of(*session) : nullptr,
                                    session ? &MeetingLiveService::of(*session) : nullptr,
                                    session ? &MeetingNotices::of(*session) : nullptr);
                     });
    // The process-lived services speak for the signed-in account only while its session lives:
    // they get its credentials when it begins and lose them when it ends.
    QObject::connect(_sessions.get(), &SessionHost::sessionChanged, _sessions.get(), [](AccountSession* session) {
        const std::optional<QString> userId = session ? std::optional<QString>(session->userId()) : std::nullopt;
        const DurableTraceQueue::TokenSource fresh = session ? session->credentials().freshToken : nullptr;
        CallTrace::instance().setAccountTokens(userId, fresh);
        ChatTrace::instance().setAccountTokens(userId, fresh);
        EntryTrace::instance().setAccountTokens(userId, fresh);
        BrowserBridgeLocalServer::instance().setAccountToken(session ? session->credentials().currentToken : nullptr);
        if (session)
            APNsTokenService::instance().bindAccount(session->userId(), session->credentials().currentToken);
        else
            APNsTokenService::instance().unbindAccount();
    });
    _sessions->signIn().credentialsFor = &appSessionCredentials;
    // Each account's expired optimistic sends go once its outbox is there.
    _sessions->addPartMaker([](AccountSession& session) { spawn(session.outbox().deleteExpired(), "outbox expiry"); });
    // Chat playback yields the audio to the signed-in account's call.
    ChatAudioSession::instance().setCallHoldsAudio([host = QPointer<SessionHost>(_sessions.get())] {
        AccountSession* session = host ? host->current() : nullptr;
        return session && session->activePresence().inCall();
    });
    // Each account prefetches after its gateway reconnects and wakes it when the app is active again.
    _sessions->addPartMaker([](AccountSession& session) { SyncCoordinator::of(session).initialize(nullptr); });
    // Another account signing in empties the previous one's caches; each is opened at the start,
    // so a damaged one is set aside before any page reads it.
    _sessions->addPartMaker([](AccountSession& session) {
        spawn(CacheOrchestrator::of(session).openAllCaches(), "account caches opened");
    });
    // Signing out takes this device off the account's pushes, whether or not push started this run.
    _sessions->addPartMaker([](AccountSession& session) { FCMService::of(session); });
    // The account's desktop tracker, which names this device in its uploads.
    _sessions->addPartMaker([](AccountSession& session) {
        AccountDesktopTracker::Options tracker;
        tracker.deviceId = [] { return DeviceInfoService::instance().getDeviceId(); };
        desktopTrackerOf(session, std::move(tracker));
    });
    // The call trace queues each signed-in account's steps in that account's own file.
    _sessions->addPartMaker([](AccountSession& session) { CallTrace::instance().bindUser(session.userId()); });
}

ProcessWiring::~ProcessWiring()
{
    if (MeetingCapturePort::installed() == _capturePort.get())
        MeetingCapturePort::install(nullptr);
}

WindowOwners ProcessWiring::windowOwners()
{
    return WindowOwners{_context.get(), _sessions.get()};
}

namespace {

// Whether a sign-in that names `shownUser` (none: it names nobody yet) may speak for `userId`: a
// session's requests never go out with the token of another user signed in since.
bool processWiringSpeaksFor(const std::optional<QString>& shownUser, const QString& userId)
{
    return !shownUser || shownUser->isEmpty() || *shownUser == userId;
}

std::optional<QString> processWiringUserOf(const std::optional<AuthSession>& session)
{
    return session && session->user ? std::optional<QString>(session->user->id) : std::nullopt;
}

} // namespace

SessionCredentials appSessionCredentials(const QString& userId)
{
    SessionCredentials credentials;
    credentials.userId = userId;
    credentials.currentToken = [userId]() -> std::optional<QString> {
        if (!processWiringSpeaksFor(process_sign_in::userId(), userId))
            return std::nullopt;
        return process_sign_in::currentToken();
    };
    credentials.freshToken = [userId]() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> token = co_await process_sign_in::freshToken();
        if (!processWiringSpeaksFor(process_sign_in::userId(), userId))
            co_return std::nullopt;
        co_return token;
    };
    credentials.refreshedToken = [userId]() -> QCoro::Task<std::optional<QString>> {
        const std::optional<AuthResponse> answer = co_await process_sign_in::refresh();
        if (!answer || !answer->session || answer->session->accessToken.isEmpty()
            || !processWiringSpeaksFor(processWiringUserOf(answer->session), userId))
            co_return std::nullopt;
        co_return answer->session->accessToken;
    };
    credentials.email = [userId]() -> std::optional<QString> {
        const std::optional<AuthSession> session = process_sign_in::session();
        if (!processWiringSpeaksFor(processWiringUserOf(session), userId))
            return std::nullopt;
        return session && session->user ? session->user->email : std::nullopt;
    };
    credentials.user = [userId]() -> std::optional<AuthUser> {
        const std::optional<AuthSession> session = process_sign_in::session();
        if (!session || !session->user || session->user->id != userId)
            return std::nullopt;
        return session->user;
    };
    return credentials;
}

SignInServices appSignInServices(HostedAuthClient& client)
{
    SignInServices services;
    services.hosted = &client;
    services.secureStorage = &SecureLocalStorage::instance();
    // The saved user lives in the process's preferences; the store keeps nothing else.
    auto sessions = std::make_shared<SessionManager>();
    services.sessions = sessions.get();
    services.keepAlive.push_back(sessions);
    services.protectedData = &ProtectedDataGate::instance();
    // A bound user speaks with this client's session: read at each call, never kept.
    const QPointer<HostedAuthClient> guarded(&client);
    services.credentialsFor = [guarded](const QString& userId) {
        SessionCredentials credentials;
        credentials.userId = userId;
        credentials.currentToken = [guarded, userId]() -> std::optional<QString> {
            const std::optional<AuthSession> session = guarded ? guarded->currentSession() : std::nullopt;
            if (!session || session->accessToken.isEmpty()
                || !processWiringSpeaksFor(processWiringUserOf(session), userId))
                return std::nullopt;
            return session->accessToken;
        };
        // This client's one refresh, shared with every other caller of the client: a second
        // refresh beside it would spend the refresh token the first one rotates.
        credentials.freshToken = [guarded, userId]() -> QCoro::Task<std::optional<QString>> {
            if (!guarded)
                co_return std::nullopt;
            std::optional<QString> token = co_await getValidAccessToken(*guarded);
            // Another user may have signed in while the refresh ran.
            if (!guarded || !processWiringSpeaksFor(processWiringUserOf(guarded->currentSession()), userId))
                co_return std::nullopt;
            co_return token;
        };
        credentials.refreshedToken = [guarded, userId]() -> QCoro::Task<std::optional<QString>> {
            if (!guarded)
                co_return std::nullopt;
            const std::optional<AuthResponse> answer = co_await refreshSessionSingleFlight(*guarded);
            if (!answer || !answer->session || answer->session->accessToken.isEmpty()
                || !processWiringSpeaksFor(processWiringUserOf(answer->session), userId))
                co_return std::nullopt;
            co_return answer->session->accessToken;
        };
        credentials.email = [guarded, userId]() -> std::optional<QString> {
            const std::optional<AuthSession> session = guarded ? guarded->currentSession() : std::nullopt;
            if (!processWiringSpeaksFor(processWiringUserOf(session), userId))
                return std::nullopt;
            return session && session->user ? session->user->email : std::nullopt;
        };
        credentials.user = [guarded, userId]() -> std::optional<AuthUser> {
            const std::optional<AuthSession> session = guarded ? guarded->currentSession() : std::nullopt;
            if (!session || !session->user || session->user->id != userId)
                return std::nullopt;
            return session->user;
        };
        return credentials;
    };
    return services;
}

} // namespace tolvik
