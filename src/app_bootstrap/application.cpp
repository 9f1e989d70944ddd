#include "app_bootstrap/application.h"
#include "core/startup/copilot_activation.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/meetings/meeting_notices.h"
#include "app_bootstrap/tray/linux_menu_bar_host.h"
#include "app_bootstrap/tray/quit_confirm.h"
#include "app_bootstrap/tray/system_tray.h"
#include "services/device/device_info_service.h"
#include "services/calls/call_trace.h"

#include "providers/tasks/links/task_release_sources.h"

#include "app_bootstrap/startup/app_env.h"
#include "app_bootstrap/startup/app_shutdown.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "app_bootstrap/window/desktop_tracker_binding.h"
#include "app_bootstrap/startup/framework_errors.h"
#include "app_bootstrap/startup/idle_probe.h"
#include "app_bootstrap/startup/startup_hooks.h"
#include "app_bootstrap/startup_steps.h"
#include "app_bootstrap/startup/supabase_ready.h"
#include "app_bootstrap/tolvik_app.h"
#include "database/sqlite_db.h"
#include "platform/host_channels.h"
#include "platform/linux/loopback_google_sign_in.h"
#include "platform/linux/portal_setting.h"
#include "providers/agents/ai_mode_notifier.h"
#include "services/analytics/crash_reporter.h"
#include "services/analytics/firebase_crash_reporter.h"
#include "services/session/share_queue_intake.h"
#include "services/chat/share/shared_media_queue.h"
#include "services/generative_ai/generative_ai_service.h"
#include "services/media/audio_recording_service.h"
#include "services/sync/offline_bootstrap_service.h"
#include "services/sync/sync_registry.h"
#include "services/sync/sync_status_store.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"
#include "widgets/chat/transcript/transcript_warm_up.h"
#include "widgets/chat_media/qt_audio_recorder.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/shell/intent_loading_overlay.h"
#include "app_bootstrap/window/idle_warm_up.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/chat_link_routing.h"
#include "widgets/routing/router_view.h"
#include "screens/chats/chats_page.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat_list/transcript_ahead.h"
#include "screens/chat/views/threads/threads_directory.h"
#include "screens/chat/lay_out_hidden.h"
#include "widgets/chat/composer/message_composer.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/window/meeting_window_host.h"
#include "app_bootstrap/window/window_host_setup.h"
#include "platform/linux/linux_meeting_window.h"
#include "app_bootstrap/startup/process_wiring.h"
#include "app_bootstrap/startup/program_relocations.h"
#include "app_bootstrap/window/tracker_windows.h"
#include "services/session/account_session.h"
#include "services/sync/sync_engine.h"
#include "services/session/session_host.h"
#include "providers/session/account_session_provider.h"
#include "database/cache/app_cache_database.h"
#include "app_bootstrap/screen_registry.h"
#include "app_bootstrap/screenshot.h"
#include "app_bootstrap/startup/startup_timing.h"
#include "app_bootstrap/notification_bridges.h"
#include "core/config/app_constants.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"
#include "database/companion/companion_cache_helper.h"
#include "providers/cache/cache_orchestrator.h"
#include "providers/companion/all_companion_notifier.h"
#include "providers/contacts/all_contacts_notifier.h"
#include "providers/mail/mail_delivery_states.h"
#include "providers/contacts/player_profile_providers.h"
#include "providers/documents/document_mission_creator.h"
#include "providers/preferences/analytics_consent.h"
#include "providers/preferences/synced_preferences_value_store.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/auth/auth_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/teams/workspace_preference_store.h"
#include "providers/theme/system_brightness.h"
#include "providers/theme/backend_theme_pack_remote.h"
#include "providers/theme/theme_bridge.h"
#include "providers/theme/theme_notifier.h"
#include "providers/workspace/teams_workspace_source.h"
#include "services/auth/google_auth_service.h"
#include "services/analytics/posthog_service.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/auth/secure_local_storage.h"
#include "services/backend/client_identity.h"
#include "services/account/account_cleanup.h"
#include "services/http/connectivity_source.h"
#include "services/http/http_transport.h"
#include "services/media/media_cache_cleaner.h"
#include "utils/time/clock.h"
#include "widgets/alerts/in_app_alerts.h"
#include "widgets/common/app_theme_applier.h"
#include "screens/people/live_person_directory.h"
#include "widgets/ui/motion/motion_mark.h"

#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QImage>
#include <QDir>
#include <QEventLoop>
#include <QSessionManager>
#include <QLoggingCategory>
#include <QStyleFactory>
#include <QPalette>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <cstdio>

namespace tolvik {
namespace {

constexpr qint64 kProbeGiveUpMs = 20000;
// How long the start waits for the splash to be on screen before it goes on behind a window not yet
// shown (a slow window manager, a window kept unexposed).
constexpr int kFirstFrameWaitMs = 100;
// How long the start waits for the first frame before it goes on without it.
constexpr int kNoFirstFrameMs = 1000;
// The idle probe: from the first frame until the first page has settled, then
// the span it counts wake-ups in.
constexpr int kIdleProbeSettleMs = 5000;
constexpr int kIdleProbeWindowMs = 10000;

Q_LOGGING_CATEGORY(lcApplication, "tolvik.app")

void applicationLogWarning(const char* what, const std::exception& error)
{
    qCWarning(lcApplication) << what << error.what();
}

[[nodiscard]] QCoro::Task<void> startupRestoreHostedSession(QPointer<HostedAuthClient> client)
{
    try {
        if (client)
            co_await client->initialize();
    } catch (const std::exception& error) {
        applicationLogWarning("the stored session was not read", error);
    }
    supabase_ready::markSupabaseReady();
}

// The platform's connectivity, loaded on the turn after the first frame (its backend is a plug-in
// that asks the system bus): changes are passed on from then, and a check before that loads it at
// once.
class ApplicationDeferredConnectivity final : public ConnectivitySource
{
public:
    using ConnectivitySource::ConnectivitySource;

    QCoro::Task<QList<ConnectivityResult>> checkConnectivity() override
    {
        load();
        co_return co_await _platform->checkConnectivity();
    }

    void load()
    {
        if (_platform)
            return;
        _platform = ConnectivitySource::createPlatformSource();
        connect(_platform.get(), &ConnectivitySource::connectivityChanged, this, &ConnectivitySource::connectivityChanged);
    }

private:
    std::unique_ptr<ConnectivitySource> _platform;
};

// Runs `work` once, on the turn after the window's first frame, or after a while without one (a
// window the desktop keeps unexposed still starts).
void applicationAfterFirstFrame(MainWindow& window, std::function<void()> work)
{
    struct Pending
    {
        std::function<void()> work;
        TimerHandle fallback;
    };
    auto pending = std::make_shared<Pending>(Pending{std::move(work), {}});
    auto run = [pending] {
        pending->fallback.cancel();
        if (pending->work)
            std::exchange(pending->work, {})();
    };
    window.whenFirstFrameTold([run] { Scheduler::instance().singleShot(0, run); });
    pending->fallback = Scheduler::instance().singleShot(kNoFirstFrameMs, run);
}

void applicationPrintLine(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

[[nodiscard]] QCoro::Task<void> applicationIdleProbe()
{
    auto settle = QCoro::sleepFor(std::chrono::milliseconds(kIdleProbeSettleMs));
    co_await std::move(settle);
    auto measured = measureIdleWakeUps(kIdleProbeWindowMs);
    const IdleWakeUps wakeUps = co_await std::move(measured);
    applicationPrintLine(stdout, wakeUps.line());
    QCoreApplication::exit(0);
}

} // namespace

void endWindowThenDatabases(QWidget* window, const std::function<void()>& closeDatabases)
{
    delete window;
    if (closeDatabases)
        closeDatabases();
}

Application::Application(LaunchOptions options, QObject* parent) : Application(std::move(options), StartOptions{}, parent)
{
}

Application::Application(LaunchOptions options, StartOptions start, QObject* parent)
    : QObject(parent), _options(std::move(options)), _startOptions(std::move(start))
{
    // The databases end in order while everything they report to still lives.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            endWindowThenDatabases(_mainWindow.data(), [this] {
                // The window's state and the accounts' background work stop while the databases
                // are open: nothing reads a database that closes under it.
                stopWorkBeforeDatabasesClose();
                SqliteDb::shutdownAll();
            });
        });
}

void Application::stopWorkBeforeDatabasesClose()
{
    delete _themeBridge;
    _themeBridge = nullptr;
    delete _state;
    _state = nullptr;
    if (AccountSession* session = _wiring ? _wiring->sessions().current() : nullptr)
        session->syncEngine().dispose();
}

Application::~Application()
{
    // The tray speaks over the host channels: it goes while they still live.
    delete _systemTray.data();
    delete _menuBarHost.data();
    delete _mainWindow.data();
    // The sub-windows go before the process's objects they were made over.
    _trackerWindows.reset();
    if (_removeAlertsReset)
        _removeAlertsReset();
    uninstallTeamsWorkspaceSource();
    installSyncedValueStore(nullptr);
    installDeliveryStatesSource(nullptr);
    installReleaseCardSource(nullptr);
    installMissionDocumentCreator(nullptr);
    if (_crashReporter)
        CallTrace::instance().setBreadcrumbs({}); // the reporter goes with this object
    if (_crashReporter && framework_errors::crashReporter() == _crashReporter.get()) {
        framework_errors::setReporters(nullptr, nullptr);
        FirebaseCrashReporter::install(nullptr);
    }
}

MainWindow* Application::mainWindow() const
{
    return qobject_cast<MainWindow*>(_mainWindow.data());
}

void Application::applyTheme(bool followState)
{
    ThemeFonts::ensureLoaded();
    // Fusion follows the palette on every desktop; native styles may not.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    ThemeController& theme = ThemeController::instance();
    if (!followState) {
        theme.setBrightness(_options.dark ? Brightness::Dark : Brightness::Light);
    } else if (!_themeBridge) {
        // The process's services are installed by now: the context names the ones the app keeps.
        if (!_wiring)
            _wiring = std::make_unique<ProcessWiring>(
                _startOptions.callMedia, _startOptions.microphone ? _startOptions.microphone : MicrophoneMaker(&makeQtAudioRecorder),
                _startOptions.meetingNatives);
        _wiring->context().makeSpeechRecognizer = _startOptions.speechRecognizer;
        // The tracker's sub-window: made in this process on the first open, over the process only.
        if (!_trackerWindows)
            _trackerWindows = std::make_unique<TrackerWindows>(_wiring->context(), WindowOwners{&_wiring->context(), nullptr});
        _state = new StateContainer(_wiring->windowOwners(), this);
        ThemeNotifier& notifier = _state->read(themeProvider);
        // Asked for this start only: the appearance chosen in the settings stays stored.
        if (_options.dark)
            notifier.setBrightness(Brightness::Dark, false);
        _systemBrightness = new PortalSystemBrightness(this);
        _themeBridge = new ThemeBridge(notifier, *_systemBrightness, theme, this, &_state->read(fontScaleProvider));
        // The desktop's "animations off" is the one reduced-motion switch; unreadable means animations on.
        auto* animations = new PortalSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), this);
        connect(animations, &PortalSetting::valueChanged, this, [](const QVariant& value) {
            ReducedMotion::instance().setEnabled(value.typeId() == QMetaType::Bool && !value.toBool());
        });
    }
    if (!_themeApplier)
        _themeApplier = new AppThemeApplier(theme, this);
}

int Application::run()
{
    switch (_options.mode) {
    case LaunchOptions::Mode::Help:
        applicationPrintLine(stdout, LaunchOptions::usage().trimmed());
        return 0;
    case LaunchOptions::Mode::ListScreens:
        return runListScreens();
    case LaunchOptions::Mode::Screenshot:
        return runScreenshot();
    case LaunchOptions::Mode::SubWindow:
        // Nothing of the main window's start runs for a sub-window.
        return runSubWindow();
    case LaunchOptions::Mode::Run:
        break;
    }
    if (_options.firstFrameProbe)
        return runFirstFrameProbe();
    if (_options.idleProbe)
        return runIdleProbe();
    start();
    return exec();
}

bool Application::start()
{
    // The window first, with the splash: the splash needs no theme, font or service, so it is on
    // screen before any of them loads, and all that follows runs behind it.
    auto* window = new MainWindow();
    _mainWindow = window;
    if (_onFirstFrame)
        connect(window, &MainWindow::firstFramePainted, this, _onFirstFrame, Qt::SingleShotConnection);
    window->keepPlacementIn(Preferences::instance());
    window->showAndAwaitFirstFrame(kFirstFrameWaitMs);
    // Read by the loader before main and never again; given back once the window is up.
    releaseProgramRelocations();
    StartupHooks& hooks = StartupHooks::instance();
    HostChannels& channels = HostChannels::instance();
    // The device's presence starts with the account's session (its bind), not from here.
    if (!hooks.initGenerativeAi) {
        // Signed out there is no account's model to make; its first extraction makes it later.
        hooks.initGenerativeAi = [self = QPointer<Application>(this)]() -> QCoro::Task<void> {
            if (AccountSession* session = self && self->_state ? self->_state->session() : nullptr)
                GenerativeAiService::of(*session).initialize();
            co_return;
        };
    }
    if (!hooks.attachNotificationBridges) {
        hooks.attachNotificationBridges = [self = QPointer<Application>(this)] {
            attachNotificationBridges([self]() -> AccountSession* {
                return self && self->_wiring ? self->_wiring->sessions().current() : nullptr;
            });
        };
    }
    if (!hooks.bindDesktopTracker)
        hooks.bindDesktopTracker = [self = QPointer<Application>(this)](StateContainer& state) {
            // The process's sub-windows and tracker window host.
            DesktopTrackerSurfaces surfaces;
            surfaces.lookUp = false;
            if (self && self->_trackerWindows) {
                surfaces.windows = &self->_trackerWindows->windows();
                surfaces.windowHost = &self->_trackerWindows->host();
            }
            bindDesktopTracker(state, std::move(surfaces));
        };
    if (!hooks.registerTrackerHotKey) {
        hooks.registerTrackerHotKey = [self = QPointer<Application>(this)]() -> QCoro::Task<void> {
            if (!self || !self->_trackerWindows)
                co_return;
            QPointer<TrackerWindowHost> host(&self->_trackerWindows->host());
            startup_steps::registerTrackerHotKey(startup_steps::GlobalHotKeys::instance(), [host] {
                // Before the tracker is bound the host does nothing.
                if (host)
                    openTrackerWindow(*host);
            });
        };
    }
    // Notification bridges first, then the host hears that the app is ready.
    if (hooks.attachNotificationBridges)
        hooks.attachNotificationBridges();
    startup_steps::announceNotificationsReady(channels);
    // Every request from here on carries the client's identity.
    ClientIdentity::install();
    // The environment: the desktop shell, then the .env.
    startup_steps::requestCliInstall(channels, QDir::currentPath());
    try {
        AppEnv::setCurrent(_startOptions.envLoader ? _startOptions.envLoader() : AppEnv::load());
    } catch (const AppEnvError& error) {
        failStart(error.message());
        return false;
    }
    // Before any request: where the backend is, who may get the bearer token.
    AppConstants::loadEnvironment(AppEnv::current().values);
    AppConstants::setBackendUrl(AppEnv::current().backendUrl);
    AppConstants::setStorageUrl(AppEnv::current().supabaseUrl);
    QStringList trustedHosts{AppConstants::backendUrl(), AppEnv::current().supabaseUrl};
    // Workspace servers may be managed through a separate cloud backend.
    if (const std::optional<QString> cloud = AppConstants::cloudBackendUrl())
        trustedHosts << *cloud;
    HttpTransport::setTrustedHosts(trustedHosts);
    // The one hosted sign-in client; the backend clients read its session's token.
    HostedAuthClient* hosted = installHostedSignIn(AppEnv::current().supabaseUrl, AppEnv::current().supabaseAnonKey,
                                                   this, makeKeychainSessionStore(SecureLocalStorage::instance()));
    GoogleAuthService::setProcessClientIds(AppEnv::current().googleWebClientId, AppEnv::current().googleIosClientId);
    GoogleAuthService::setProcessSignIn(std::make_shared<LoopbackGoogleSignIn>(LoopbackGoogleSignIn::Config{
        QUrl(AppEnv::current().googleAuthUrl), QUrl(AppEnv::current().googleTokenUrl), {}}));
    startup_steps::writePreferenceMirror(Preferences::instance(), AppEnv::current().supabaseUrl,
                                         AppEnv::current().supabaseAnonKey, AppConstants::backendUrl());
    // Crash reports; the chat database opens when the saved user's session binds it.
    if (!_crashReporter) {
        _crashReporter = std::make_unique<CrashReporter>();
        // What the last run's crash left is readable (demangled) before this run may crash.
        for (const QString& id : _crashReporter->completeFatalReports())
            logInfo("app.errors", QStringLiteral("the last run ended in a crash; its report is %1").arg(id));
        _crashReporter->reportFatalSignals();
        FirebaseCrashReporter::install(_crashReporter.get());
        framework_errors::setReporters(nullptr, _crashReporter.get());
        // Each call step leaves its keys and a line in the crash report, and batches name this device.
        CrashReporter* reporter = _crashReporter.get();
        CallTrace::instance().setBreadcrumbs(
            {[reporter](const QString& key, const QString& value) { reporter->setCustomKey(key, value); },
             [reporter](const QString& line) { reporter->log(line); }});
        CallTrace::instance().setDeviceIdSource([]() -> QCoro::Task<std::optional<QString>> {
            co_return co_await DeviceInfoService::instance().getDeviceId();
        });
    }
    // Content shared into several chats goes out through the share queue, opened before anyone
    // signs in and handed to the account's session; a regained connection restarts it.
    ApplicationDeferredConnectivity* connectivity = nullptr;
    if (!_shareIntake) {
        connectivity = new ApplicationDeferredConnectivity(this);
        _shareIntake = std::make_unique<ShareQueueIntake>(
            SharedMediaQueue::stagingFolderIn(MediaCacheCleaner::defaultRootFolder()), connectivity);
        _shareIntake->registerAccountSlots(AccountSlots::instance());
        spawn(_shareIntake->start(), "share queue at start");
    }
    // Off for the life of the process without a key.
    PostHogService::instance().initialize(AppEnv::current().posthogApiKey, AppEnv::current().posthogHost);
    // The pack goes to the profile of the account signed in at the time of the change.
    installThemePackRemote(std::make_shared<BackendThemePackRemote>(
        [self = QPointer<Application>(this)]() -> std::optional<QString> {
            AccountSession* session = self && self->_wiring ? self->_wiring->sessions().current() : nullptr;
            return session ? session->credentials().currentToken() : std::nullopt;
        }));
    // The feature gates see the signed-in user's teams and active workspace.
    installTeamsWorkspaceSource();
    // Pane widths follow the user's synced preferences to their other devices.
    installSyncedPreferencesValueStore();
    // Rooms' e-mail delivery states come from the room e-mail endpoints.
    installDeliveryStatesSource(std::make_shared<MailDeliveryStatesSource>(
        [self = QPointer<Application>(this)]() -> std::optional<QString> {
            AccountSession* session = self && self->_wiring ? self->_wiring->sessions().current() : nullptr;
            return session ? session->credentials().currentToken() : std::nullopt;
        }));
    // Release cards read their cache and the backend through the signed-in account's stages client.
    installReleaseCardSource(std::make_shared<StagesReleaseCardSource>([self = QPointer<Application>(this)] {
        return self && self->_wiring ? self->_wiring->sessions().current() : nullptr;
    }));
    // New workspaces' mission documents go through the documents API.
    installMissionDocumentCreator(std::make_shared<DocumentMissionCreator>([self = QPointer<Application>(this)] {
        return self && self->_wiring ? self->_wiring->sessions().current() : nullptr;
    }));
    // The leaving user's alert and its tap listeners go at sign-out.
    if (!_removeAlertsReset)
        _removeAlertsReset = resetInAppAlertsAtSignOut(InAppAlerts::instance(), AccountSlots::instance());
    // The AI mode, provider and cap belong to the account that set them.
    static const auto removeAiModeReset = AiModeNotifier::registerSignOutReset(AccountSlots::instance());
    Q_UNUSED(removeAiModeReset);
    applyTheme();
    // The windows' sign-in state and the sessions it begins work with the client made above.
    if (_wiring)
        _wiring->sessions().setSignIn(appSignInServices(*hosted));
    // A signed-in account's downloaded media stay within budget, ranked by its chat media records;
    // the first sweep waits 30 s, the sweeps stop with the session.
    if (_wiring)
        _wiring->sessions().addPartMaker([intake = _shareIntake.get()](AccountSession& session) {
            intake->handTo(session);
            MediaCacheCleaner::of(session).startPeriodic();
            // The account's caches are emptied at its sign-out (also made by the wiring's own makers).
            CacheOrchestrator::of(session);
            AllCompanionNotifier::registerAccountSlot(session.teardown(), CompanionCacheHelper::of(session));
        });

    // The main window's endpoint first: the floating-window plug-in keeps the first as the main one.
    attachWindowHostChannels(*window, channels, _state);
    makeShutdown(*window);
    // The small meeting window is this window, shrunk and floating.
    new LinuxMeetingWindow(HostChannels::instance(), meetingWindowOver(window), window);
    IntentLoadingOverlay::instance().setRootWindow(window);
    // Once the window has painted, what the first room opened would pay is done while nothing else runs.
    window->whenFirstFrameTold([window] {
        QList<std::function<void()>> steps = transcriptWarmUpSteps(window->width());
        steps.append([window] {
            auto* detail = window->findChild<ChatDetailScreen*>();
            if (auto* page = detail ? dynamic_cast<ChatsPage*>(detail->parentWidget()) : nullptr)
                page->prepareFirstRoom();
            else if (detail)
                detail->prepareFirstRoom();
        });
        // The room's chrome drawn once offscreen where the hidden layout left it: its boxes and
        // fixed lines are then copies and kept lines at the first room's paint.
        steps.append([window] {
            QList<QWidget*> chrome;
            for (auto* composer : window->findChildren<MessageComposer*>())
                chrome.append(composer);
            for (auto* directory : window->findChildren<ThreadsDirectory*>())
                chrome.append(directory);
            for (QWidget* part : std::as_const(chrome)) {
                if (part->isVisible() || part->size().isEmpty())
                    continue;
                layOutHidden(part);
                QImage image(part->size(), QImage::Format_RGB32);
                image.fill(Qt::white);
                part->render(&image);
                if (auto* composer = dynamic_cast<MessageComposer*>(part))
                    composer->prepareLook();
            }
        });
        // The transcript's first rows, in parts that each stay within a step's budget.
        constexpr int kRowParts = 3;
        for (int part = 1; part <= kRowParts; ++part)
            steps.append([window, part] {
                if (auto* view = window->findChild<MessageListView*>())
                    view->prepareRows(part, kRowParts);
            });
        // Then the newest texts of the rooms the chat list shows, again whenever it scrolls.
        steps.append([window] {
            TranscriptAhead::attach(window, [window](QList<std::function<void()>> ahead) -> QObject* {
                auto* run = new IdleWarmUp(std::move(ahead), Scheduler::instance(), mainThreadCpuMs, window);
                run->start();
                return run;
            });
        });
        (new IdleWarmUp(std::move(steps), Scheduler::instance(), mainThreadCpuMs, window))->start();
    });
    QPointer<QWidget> windowRef(window);
    // Settings are written behind; a write that fails is kept for the next one, and the user hears of it
    // once while it is said, after what the window says already (a full disk refuses more than settings).
    connect(&Preferences::instance(), &Preferences::writeFailed, window, [windowRef] {
        const QString unsaved = QStringLiteral("Settings could not be saved");
        SnackBarHost* host = windowRef ? SnackBarHost::forWidget(windowRef) : nullptr;
        if (!host || host->holds(unsaved))
            return;
        SnackBarRequest request;
        request.text = unsaved;
        request.tone = SnackBarTone::failure;
        host->show(std::move(request));
    });
    auto findWindow = [windowRef]() -> QWidget* { return windowRef.data(); };
    // Ready once the stored session has been read back from the keychain: the restore and the early
    // state wait for it. The read joins the session bus (or starts one) and loads the keychain's
    // library, so it starts once the splash is on screen.
    applicationAfterFirstFrame(*window, [client = QPointer<HostedAuthClient>(hosted)] {
        spawn(startupRestoreHostedSession(client), "stored session at start");
    });
    if (connectivity)
        applicationAfterFirstFrame(*window, [connectivity = QPointer<ApplicationDeferredConnectivity>(connectivity)] {
            if (connectivity)
                connectivity->load();
        });
    // The tray, the capture engine and the hot keys too: the tray's icon alone loads the image
    // writers, and none of them is on the first frame.
    applicationAfterFirstFrame(*window, [self = QPointer<Application>(this), findWindow] {
        if (self)
            spawn(self->initDesktopServices(findWindow), "desktop services");
    });
    // The browser bridge 3 s later (each account's expired sends go when its session begins).
    if (hooks.startBrowserBridge) {
        auto bridge = hooks.startBrowserBridge;
        Scheduler::instance().singleShot(3000, [bridge] { bridge(); });
    }
    spawn(mountRootView(), "root view");
    return true;
}

void Application::makeShutdown(MainWindow& window)
{
    // Not quit(): Qt's quit asks every window to close first, and the tracker's pill and window
    // refuse (they hide), which would keep the process.
    std::function<void()> end = _startOptions.endLoop;
    if (!end)
        end = [] { QCoreApplication::exit(0); };
    auto* shutdown = new AppShutdown(Scheduler::instance(), std::move(end), this);
    _shutdown = shutdown;
    QPointer<Application> self(this);
    // The tracker first, while the account's tokens and the loop still serve its last post.
    shutdown->addStep(QStringLiteral("stopping the tracker"), [self]() -> QCoro::Task<void> {
        AccountSession* session = self && self->_wiring ? self->_wiring->sessions().current() : nullptr;
        if (session) {
            AccountDesktopTracker& tracker = desktopTrackerOf(*session);
            (void)co_await tracker.notifier().stopForQuit();
        }
    });
    shutdown->addStep(QStringLiteral("leaving the tray"), [self]() -> QCoro::Task<void> {
        if (SystemTray* tray = self ? self->_systemTray.data() : nullptr)
            co_await tray->leave();
    });
    shutdown->addStep(QStringLiteral("writing the settings"), [self]() -> QCoro::Task<void> {
        Preferences::instance().flush();
        if (self && self->_state)
            self->_state->read(syncedPreferencesProvider).flushBeforeQuit();
        co_return;
    });
    shutdown->followSignals();
    // Ctrl+Q quits as the tray's row does: asked first; closing the window ends the app unasked.
    QPointer<MainWindow> shown(&window);
    window.setQuitAction([tray = &_systemTray, shown, shutdown = QPointer<AppShutdown>(shutdown)] {
        spawn(quitTolvik(tray->data(), shown.data(), [shutdown] {
                  if (shutdown)
                      shutdown->begin();
              }),
              "quit");
    });
    window.setCloseAction([shutdown = QPointer<AppShutdown>(shutdown)] {
        if (shutdown)
            shutdown->begin();
    });
    // The desktop session ending waits for the same end, within its deadline.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(
            gui, &QGuiApplication::commitDataRequest, shutdown,
            [shutdown](QSessionManager&) {
                shutdown->begin();
                if (shutdown->ended())
                    return;
                QEventLoop waiting;
                connect(shutdown, &AppShutdown::finished, &waiting, &QEventLoop::quit);
                waiting.exec();
            },
            Qt::DirectConnection);
}

SystemTray& Application::makeSystemTray(std::function<QWidget*()> window, HostChannels& channels)
{
    SystemTray::Parts parts;
    parts.channels = &channels;
    parts.clock = &Clock::instance();
    parts.scheduler = &Scheduler::instance();
    parts.showMainWindow = [window] { startup_steps::showAndFocus(window()); };
    parts.openWendo = [] { CopilotActivation::instance().flip(); };
    parts.mainWindowFocused = [window] {
        QWidget* shown = window();
        return shown && shown->isActiveWindow();
    };
    parts.destroyMainWindow = [shutdown = _shutdown] {
        if (shutdown)
            shutdown->begin();
        else
            QCoreApplication::exit(0);
    };
    SessionHost* sessions = _wiring ? &_wiring->sessions() : nullptr;
    parts.capture = [sessions]() -> MeetingCaptureService* {
        AccountSession* session = sessions ? sessions->current() : nullptr;
        return session ? &MeetingCaptureService::of(*session) : nullptr;
    };
    QPointer<StateContainer> state(_state);
    parts.openDocument = [state](const QString& documentId) {
        RouterView* router = TolvikApp::routerHandle();
        if (state && router && router->isVisible())
            openDocumentFromChat(*state, router, documentId);
    };
    parts.workspaceName = [sessions](const QString& workspaceId) -> std::optional<QString> {
        AccountSession* session = sessions ? sessions->current() : nullptr;
        return session ? MeetingNotices::of(*session).workspaceName(workspaceId) : std::nullopt;
    };
    parts.dark = [] { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; };
    // One for the process, found by the tracker's binding (its summary and quit hook).
    auto* tray = new SystemTray(std::move(parts), qApp);
    _systemTray = tray;
    return *tray;
}

QCoro::Task<void> Application::initDesktopServices(std::function<QWidget*()> window)
{
    const StartupHooks hooks = StartupHooks::instance();
    try {
        if (hooks.initSystemTray) {
            auto tray = hooks.initSystemTray();
            co_await std::move(tray);
        } else {
            HostChannels& channels = HostChannels::instance();
            // Quitting from the tray asks in the main window first.
            installQuitConfirmation(channels, [window] {
                QWidget* shown = window();
                startup_steps::showAndFocus(shown);
                return shown;
            });
            _menuBarHost = startup_steps::installTray(window, _wiring ? &_wiring->sessions() : nullptr, channels);
            co_await makeSystemTray(window, channels).initSystemTray();
        }
    } catch (...) {
        logCaughtFailure(lcApplication(), "setting up the tray");
    }
    try {
        if (hooks.initCaptureEngine)
            hooks.initCaptureEngine();
    } catch (...) {
        logCaughtFailure(lcApplication(), "setting up the capture engine");
    }
    try {
        if (hooks.initMeetingCapture) {
            auto capture = hooks.initMeetingCapture();
            co_await std::move(capture);
        }
    } catch (...) {
        logCaughtFailure(lcApplication(), "setting up meeting capture");
    }
    startup_steps::registerHotKeys(startup_steps::GlobalHotKeys::instance(), window);
    try {
        if (hooks.registerTrackerHotKey) {
            auto tracker = hooks.registerTrackerHotKey();
            co_await std::move(tracker);
        }
    } catch (...) {
        logCaughtFailure(lcApplication(), "registering the tracker hot key");
    }
}

QCoro::Task<void> Application::mountRootView()
{
    QPointer<Application> self(this);
    QPointer<StateContainer> state(_state);
    const StartupHooks hooks = StartupHooks::instance();
    // Who was signed in comes from the stored session: read it first.
    co_await supabase_ready::waitForSupabaseReady();
    if (!self)
        co_return;
    // A saved user's account session first: everything below reads the account through it, so
    // a cold start shows the cached rooms before the network answers.
    if (state) {
        try {
            auto bind = state->read(authProvider).bindSavedUser();
            co_await std::move(bind);
        } catch (const std::exception& error) {
            applicationLogWarning("the saved user's session did not begin", error);
        }
    }
    if (!self)
        co_return;
    // The window's state: the synced preferences follow the signed-in user,
    // the teams list and the active workspace start hydrating (and register
    // their sync domains) before the offline bootstrap runs.
    if (state) {
        try {
            bindWorkspacePreference(state->read(workspacePreferenceStoreProvider), state->read(syncedPreferencesProvider));
            // Analytics is shared only as the signed-in user's consent says.
            followAnalyticsConsent(*state, PostHogService::instance());
            state->read(myTeamsProvider);
            state->read(cachedPersonalTeamIdProvider);
            state->read(workspaceProvider);
            state->read(allContactsProvider);
            state->read(myProfileNotifierProvider);
        } catch (const std::exception& error) {
            applicationLogWarning("early state not hydrated", error);
        }
    }
    if (hooks.hydrateEarlyState && state) {
        const auto hydrate = [hooks, state] {
            if (!state)
                return;
            try {
                hooks.hydrateEarlyState(*state);
            } catch (...) {
                logCaughtFailure(lcApplication(), "hydrating the early state of unbuilt features");
            }
        };
        hydrate();
        // A later sign-in's holders are new ones: they boot the same way. The root drops the
        // former account's holders first (it follows the host since before this connection).
        if (SessionHost* host = state->sessionHost())
            connect(host, &SessionHost::sessionChanged, state.data(), [hydrate](AccountSession* session) {
                if (session)
                    hydrate();
            });
    }
    // Every registered domain from the local databases (bounded in time): the account's, once
    // its session began.
    try {
        // Signed out there is no session and no account domain to read: an empty registry.
        AccountSession* session = state ? sessionOf(*state) : nullptr;
        SyncRegistry signedOutDomains;
        if (!session && !self->_startupSyncStatus)
            self->_startupSyncStatus = std::make_unique<SyncStatusStore>(AppCacheDatabase::instance());
        SyncStatusStore& status = session ? SyncStatusStore::of(*session) : *self->_startupSyncStatus;
        OfflineBootstrapService service(session ? session->syncRegistry() : signedOutDomains, status);
        auto bootstrap = service.bootstrap();
        co_await std::move(bootstrap);
    } catch (const std::exception& error) {
        applicationLogWarning("offline bootstrap failed", error);
    }
    if (!self || !self->_mainWindow || !state)
        co_return;
    if (hooks.bindDesktopTracker) {
        try {
            hooks.bindDesktopTracker(*state);
        } catch (...) {
            logCaughtFailure(lcApplication(), "binding the desktop tracker");
        }
    }
    // The root view, inside the window's state; its avatars and names read people, rooms and
    // roles through the window's directory.
    MainWindow* window = self->mainWindow();
    PersonDirectory::attach(*window, *new LivePersonDirectory(*state, state.data()));
    auto* root = new TolvikApp(*state, self->_startOptions.rootOptions);
    window->setContent(root);
}

void Application::failStart(const QString& text)
{
    // Without the deployment's settings there is nothing to show: say why and
    // end with a failure, leaving no window behind.
    _failure = text;
    delete _mainWindow.data();
    applicationPrintLine(stderr, text);
    framework_errors::reportUncaught(text);
}

int Application::runSubWindow()
{
    releaseProgramRelocations();
    const QStringList& args = _options.subWindowArgs;
    if (const auto& entry = StartupHooks::instance().runSubWindow)
        return entry(args);
    if (args.value(2) == TrackerWindowHost::kArguments)
        return runSubWindowProcess(args, Preferences::instance(), Scheduler::instance(), Clock::instance());
    // No tracker window is built yet: every role shows an empty view.
    auto* view = new QWidget();
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setObjectName(QStringLiteral("subWindow"));
    view->setWindowTitle(QStringLiteral("Tolvik"));
    view->resize(360, 240);
    attachWindowHostChannels(*view, HostChannels::instance());
    view->show();
    return QApplication::exec();
}

int Application::exec()
{
    if (!_failure.isEmpty())
        return 1;
    return QApplication::exec();
}

int Application::runListScreens()
{
    for (const QString& name : ScreenRegistry::instance().names())
        applicationPrintLine(stdout, name);
    return 0;
}

int Application::runScreenshot()
{
    applyTheme(false);
    QString error;
    if (!saveScreenshot(ScreenRegistry::instance(), _options.screen, QSize(_options.width, _options.height),
                        _options.outputPath, &error)) {
        applicationPrintLine(stderr, QStringLiteral("tolvik: ") + error);
        return 1;
    }
    return 0;
}

int Application::runFirstFrameProbe()
{
    // Read when the frame is told, which may be while the start still runs behind the splash.
    _onFirstFrame = [] {
        const double sinceMain = startup_timing::millisSinceMainEntered();
        const double sinceStart = startup_timing::millisSinceProcessStart().value_or(sinceMain);
        // The GL driver is counted too: nothing before the web layer should have mapped it.
        // GStreamer neither: calls and recordings open it when they start.
        applicationPrintLine(stdout, QStringLiteral("first-frame-ms=%1 main-ms=%2 gl-libraries=%3 media-libraries=%4")
                                         .arg(sinceStart, 0, 'f', 1)
                                         .arg(sinceMain, 0, 'f', 1)
                                         .arg(startup_timing::mappedGlDriverLibraries().size())
                                         .arg(startup_timing::mappedMediaLibraries().size()));
    };
    if (!start())
        return 1;
    // The loop ends once the start is done, never from inside its wait for the frame.
    mainWindow()->whenFirstFrameTold([] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    Scheduler::instance().singleShot(kProbeGiveUpMs, [] {
        applicationPrintLine(stderr, QStringLiteral("tolvik: no frame painted"));
        QCoreApplication::exit(3);
    });
    return QApplication::exec();
}

int Application::runIdleProbe()
{
    if (!start())
        return 1;
    mainWindow()->whenFirstFrameTold([] { spawn(applicationIdleProbe(), "idle probe"); });
    return QApplication::exec();
}

} // namespace tolvik
