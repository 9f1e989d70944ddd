#pragma once

#include "app_bootstrap/startup/app_env.h"
#include "app_bootstrap/startup/launch_options.h"
#include "app_bootstrap/tolvik_app.h"
#include "platform/linux/meeting_host/meeting_recorder.h"
#include "services/calls/media/call_media_maker.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace tolvik {

class AppShutdown;
class AppThemeApplier;
class AudioRecorderBackend;
class CrashReporter;
class MainWindow;
class HostChannels;
class ProcessWiring;
class TrackerWindows;
class LinuxMenuBarHost;
class SystemTray;
class Scheduler;
class ShareQueueIntake;
class SpeechRecognizer;
class StateContainer;
class SyncStatusStore;
class SystemBrightnessSource;
class ThemeBridge;

// Start-up: reads the settings, applies the theme and opens the first window,
// or shows why it could not. One per process, made in main() after the
// QApplication.
// At quit: the window goes first, so what its screens keep on closing (the
// composers' drafts) is queued while the databases are still open; then
// `closeDatabases` drains and closes them.
void endWindowThenDatabases(QWidget* window, const std::function<void()>& closeDatabases);

class Application : public QObject
{
public:
    struct StartOptions
    {
        // Unset: AppEnv::load().
        std::function<AppEnv()> envLoader;
        TolvikApp::Options rootOptions;
        // The media client of calls; unset: calls have no audio or video.
        CallMediaClientMaker callMedia;
        // The microphone of voice notes, dictation and calls' voice messages; unset: the desktop's.
        std::function<std::unique_ptr<AudioRecorderBackend>()> microphone;
        // Live dictation's recogniser; unset: none (dictation records).
        std::function<std::shared_ptr<SpeechRecognizer>(Scheduler& scheduler)> speechRecognizer;
        // The meeting host's recorder of calls; unset: nothing is recorded here.
        MeetingHostNativesMaker meetingNatives;
        // What ends the loop once the app's shutdown is done; unset: the application's exit.
        std::function<void()> endLoop;
    };

    explicit Application(LaunchOptions options, QObject* parent = nullptr);
    Application(LaunchOptions options, StartOptions start, QObject* parent = nullptr);
    ~Application() override;

    // Does what the options ask for and returns the process exit code.
    int run();

    // A normal start without entering the event loop: true when the main
    // window is up; false, with no window, when the deployment's settings are
    // missing (failureText() says why; it went to stderr as well).
    bool start();
    // Runs the event loop after start(); 1 at once when start failed.
    int exec();

    MainWindow* mainWindow() const;
    // The process context and the account session's host; made with the main window's state.
    ProcessWiring* processWiring() const { return _wiring.get(); }
    // At quit, after the window: the window's state goes and the account's sync stops.
    void stopWorkBeforeDatabasesClose();
    // The tracker window's host and the sub-windows it makes; none before the process is wired.
    TrackerWindows* trackerWindows() const { return _trackerWindows.get(); }
    const QString& failureText() const { return _failure; }

private:
    // Screenshots pin the brightness and skip the stored pack and the desktop's setting.
    void applyTheme(bool followState = true);
    void failStart(const QString& text);
    int runSubWindow();
    SystemTray& makeSystemTray(std::function<QWidget*()> window, HostChannels& channels);
    [[nodiscard]] QCoro::Task<void> initDesktopServices(std::function<QWidget*()> window);
    [[nodiscard]] QCoro::Task<void> mountRootView();
    void makeShutdown(MainWindow& window);
    int runScreenshot();
    int runListScreens();
    int runFirstFrameProbe();
    int runIdleProbe();

    LaunchOptions _options;
    StartOptions _startOptions;
    std::unique_ptr<CrashReporter> _crashReporter;
    std::function<void()> _removeAlertsReset;
    std::unique_ptr<ShareQueueIntake> _shareIntake;
    AppThemeApplier* _themeApplier = nullptr;
    std::unique_ptr<ProcessWiring> _wiring;
    std::unique_ptr<TrackerWindows> _trackerWindows;
    QPointer<SystemTray> _systemTray;
    // How the app ends, whoever asks; made with the main window.
    QPointer<AppShutdown> _shutdown;
    QPointer<LinuxMenuBarHost> _menuBarHost;
    // The status rows of start-up's hydration when no account is bound yet; its late writes outlive the start.
    std::unique_ptr<SyncStatusStore> _startupSyncStatus;
    // The main window's state; the theme state drives the theme through the bridge.
    StateContainer* _state = nullptr;
    SystemBrightnessSource* _systemBrightness = nullptr;
    ThemeBridge* _themeBridge = nullptr;
    QPointer<QWidget> _mainWindow;
    // What a probe reads when the main window's first frame is told.
    std::function<void()> _onFirstFrame;
    QString _failure;
};

} // namespace tolvik
