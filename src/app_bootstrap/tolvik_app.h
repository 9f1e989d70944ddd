#pragma once

#include "app_bootstrap/platform_notifications.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace tolvik {

class MainNotificationWindow;

class RootCallHandoffs;
class RootCaptureHooks;
class RouterView;
class StateContainer;
struct RouterSources;

// Where an incoming link leads: a location to open, or nothing (with the
// reason it was dropped, for the entry trace).
struct LinkEntryDecision
{
    std::optional<QString> location;
    QString target;  // "route", "teamInvite", "chat", "document", "task"
    QString dropped; // "unknownType" when dropped
    QString detail;  // the first path segment of a dropped link ("/" for none)
    std::optional<QString> section; // the section a page of no task, chat or document opens ("goals")
};

// The links that come from outside: the app's own hosts and paths become
// locations; anything else is left alone.
// The app's own schemes read their host as the first path segment
// ("tolvik://app/tasks/t1" is "/app/tasks/t1" on the app's own host).
LinkEntryDecision decideLinkEntry(const QString& link);

// The section a link opens ("tasks", "chats", "documents", "goals", "settings"), which the link
// entry makes the active one; none for pages of no section.
std::optional<QString> linkEntrySection(const LinkEntryDecision& decision);

// The start-error view: an error mark, "Initialization Error", the error's
// text and "Retry".
class InitializationErrorApp : public QWidget
{
    Q_OBJECT

public:
    explicit InitializationErrorApp(const QString& error, QWidget* parent = nullptr);

Q_SIGNALS:
    void retryRequested();
};

// The main window's root view. It runs the critical start behind the splash,
// shows the start-error view when that failed and the router with its layers
// when it succeeded, runs the deferred start once after the first frame, and
// keeps the window-long listeners (feature gates, sign-in, links, lifecycle).
// Shown once when the keychain could not keep the session.
inline constexpr const char* kSessionNotKeptNotice =
    "This computer won't remember your sign-in: you'll sign in again next time.";

class TolvikApp : public QWidget
{
    Q_OBJECT

public:
    enum class Phase { Starting, Failed, Ready };
    Q_ENUM(Phase)

    struct Options
    {
        // Unset: the real ones (saved session, presence, sync; AI client,
        // signed-in services, call listener, media cache cleaner).
        std::function<QCoro::Task<void>()> criticalStart;
        std::function<QCoro::Task<void>()> deferredStart;
        // Unset: from the window's sign-in state and feature gates.
        std::function<RouterSources()> routerSources;
        // The forced-update gate around the content (off in tests that have no backend).
        bool updateGate = true;
        // Hands `onUser` every signed-in user id (none when signed out) for as
        // long as `context` lives. Unset: the window's sign-in state.
        std::function<void(QObject* context, std::function<void(const std::optional<QString>&)> onUser)>
            followSignedInUser;
    };

    explicit TolvikApp(StateContainer& state, QWidget* parent = nullptr);
    TolvikApp(StateContainer& state, Options options, QWidget* parent = nullptr);
    ~TolvikApp() override;

    Phase phase() const { return _phase; }
    QString startError() const { return _error; }
    RouterView* router() const { return _router; }
    // The window's state: its root answers the process context and the account session's host.
    StateContainer& state() const { return _state; }
    // How often the deferred start ran (at most once for the life of the view).
    int deferredStartRuns() const { return _deferredRuns; }
    // The view on show: the splash, the start-error view or the application.
    QWidget* currentView() const;

    // The start-error view's action: critical start, then the deferred start.
    void retry();
    // An incoming link (command line, another start, the desktop).
    void openLink(const QString& link);
    // An entry from outside the rail (a link, an address): makes `section` the
    // active one as a rail tap would, when given, then opens `location`.
    void enterLocation(const QString& location, const std::optional<QString>& section);

    // The router handle for link and notification handlers; nullptr until a
    // root view exists.
    static RouterView* routerHandle();

    // The call hand-offs of this window (the call page and overlay report
    // their sessions to it).
    RootCallHandoffs* callHandoffs() const { return _calls; }
    // What meeting capture gets from this window.
    RootCaptureHooks* captureHooks() const { return _capture; }
    // Whether the signed-in bootstrap has succeeded and how often it ran.
    bool authedBootstrapSucceeded() const { return _bootstrapSucceeded; }
    int authedBootstrapAttempts() const { return _bootstrapAttempts; }

Q_SIGNALS:
    void phaseChanged(tolvik::TolvikApp::Phase phase);

private:
    [[nodiscard]] QCoro::Task<void> runStart(bool withDeferred);
    [[nodiscard]] QCoro::Task<void> initializeCritical();
    [[nodiscard]] QCoro::Task<void> initializeAppDeferred();
    [[nodiscard]] QCoro::Task<void> runDeferredOnce();
    // The signed-in user's services once; without an id, the sign-in state's user.
    [[nodiscard]] QCoro::Task<void> initAuthenticatedServices(std::optional<QString> signedInUserId = std::nullopt);
    void showPhase(Phase phase);
    QWidget* buildApp();
    void installGlobalSearch();
    void onApplicationActive();
    void installCallHandoffs();
    [[nodiscard]] QCoro::Task<bool> waitStarted();
    void installLinkOpeners();
    void installCaptureHooks();

    StateContainer& _state;
    Options _options;
    QStackedLayout* _stack = nullptr;
    QPointer<QWidget> _splash;
    QPointer<QWidget> _errorView;
    QPointer<QWidget> _appView;
    RouterView* _router = nullptr;
    // Taps on notifications navigate in this window.
    std::unique_ptr<MainNotificationWindow> _notificationWindow;
    Phase _phase = Phase::Starting;
    QString _error;
    bool _deferredStarted = false;
    int _deferredRuns = 0;
    bool _bootstrapRunning = false;
    bool _bootstrapSucceeded = false;
    int _bootstrapAttempts = 0;
    RootCallHandoffs* _calls = nullptr;
    RootCaptureHooks* _capture = nullptr;
    // The root view's check for shared content, for the notification channel.
    std::function<QCoro::Task<void>()> sharedContentCheck();
    // The signed-in start's notification ports over this window's account session.
    PlatformNotificationPorts signedInPorts();
    std::function<void()> _removeReconnectHook;
    AliveToken _alive;
};

} // namespace tolvik
