#include "app_bootstrap/startup_steps.h"

#include "app_bootstrap/portal_global_hot_keys.h"
#include "app_bootstrap/tray/linux_menu_bar_host.h"
#include "core/startup/copilot_activation.h"
#include "platform/host_channels.h"
#include "platform/linux/x11_hot_keys.h"
#include "providers/notifications/account_notifications.h"
#include "providers/notifications/notification_handler_service.h"
#include "services/session/session_host.h"
#include "services/notifications/app_badge_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <stdexcept>

namespace tolvik::startup_steps {
namespace {

Q_LOGGING_CATEGORY(lcStartupSteps, "tolvik.app.startup")

void startupLogCallFailure(const QString& channel, const QString& method, const std::exception& error)
{
    qCDebug(lcStartupSteps) << channel << method << "failed:" << error.what();
}

[[nodiscard]]
QCoro::Task<void> startupInvokeIgnoringErrors(HostChannels& channels, QString channel, QString method, Json args)
{
    try {
        auto call = channels.invoke(channel, method, std::move(args));
        co_await std::move(call);
    } catch (const std::exception& error) {
        startupLogCallFailure(channel, method, error);
    } catch (...) {
        logCaughtFailure(lcStartupSteps(), channel + QLatin1Char(' ') + method, QtDebugMsg);
    }
}

// No desktop-wide grab without the portal: registrations are refused and
// start-up goes on without them.
class UnavailableGlobalHotKeys final : public GlobalHotKeys
{
public:
    void unregisterAll() override {}
    void registerHotKey(const QString& id, const QKeySequence& keys, std::function<void()>) override
    {
        Q_UNUSED(id);
        throw std::runtime_error(("global hot key " + keys.toString().toStdString()
                                  + " is not available on this desktop"));
    }
};

// No portal on an X11 desktop: the keys are grabbed on the X server's root window.
class X11GlobalHotKeys final : public GlobalHotKeys
{
public:
    explicit X11GlobalHotKeys(QObject* parent) : _grab(new X11HotKeyGrab(parent)) {}
    void unregisterAll() override { _grab->releaseAll(); }
    void registerHotKey(const QString& id, const QKeySequence& keys, std::function<void()> onKeyDown) override
    {
        _grab->grab(id, keys, std::move(onKeyDown));
    }

private:
    X11HotKeyGrab* _grab;
};

GlobalHotKeys*& startupHotKeysOverride()
{
    static GlobalHotKeys* hotKeys = nullptr;
    return hotKeys;
}

} // namespace

void writePreferenceMirror(Preferences& prefs, const QString& supabaseUrl, const QString& anonKey,
                           const QString& backendUrl)
{
    try {
        const QString tier = QString::fromLatin1(kAppEnvTier);
        if (prefs.getString(QString::fromLatin1(kAppEnvKey)) != tier) {
            prefs.remove(QString::fromLatin1(kSupabaseUrlKey));
            prefs.remove(QString::fromLatin1(kSupabaseAnonKeyKey));
            prefs.remove(QString::fromLatin1(kBackendUrlKey));
            prefs.setString(QString::fromLatin1(kAppEnvKey), tier);
        }
        prefs.setString(QString::fromLatin1(kSupabaseUrlKey), supabaseUrl);
        prefs.setString(QString::fromLatin1(kSupabaseAnonKeyKey), anonKey);
        prefs.setString(QString::fromLatin1(kBackendUrlKey), backendUrl);
    } catch (const std::exception& error) {
        qCWarning(lcStartupSteps) << "preference mirror not written:" << error.what();
    }
}

std::optional<QString> findCliScript(const QString& startDir)
{
    QDir dir(QFileInfo(startDir).absoluteFilePath());
    while (!dir.isRoot()) {
        const QFileInfo script(dir.filePath(QString::fromLatin1(kCliScriptPath)));
        if (script.isFile())
            return script.absoluteFilePath();
        if (!dir.cdUp())
            break;
    }
    return std::nullopt;
}

bool requestCliInstall(HostChannels& channels, const QString& startDir)
{
    const std::optional<QString> script = findCliScript(startDir);
    if (!script)
        return false;
    Json args{{"source", script->toStdString()}, {"dest", kCliDestination}};
    spawn(startupInvokeIgnoringErrors(channels, QString::fromLatin1(kCliSetupChannel), QStringLiteral("installCLI"),
                                      std::move(args)),
          "cli install");
    return true;
}

void announceNotificationsReady(HostChannels& channels)
{
    spawn(startupInvokeIgnoringErrors(channels, QString::fromLatin1(kNotificationsChannel), QStringLiteral("appReady"),
                                      Json::object()),
          "notifications ready");
    // A call answered before the app was up goes through now, once it can.
    spawn(NotificationHandlerService::tryProcessPendingCall(), "pending call answer");
}

GlobalHotKeys& GlobalHotKeys::instance()
{
    if (GlobalHotKeys* hotKeys = startupHotKeysOverride())
        return *hotKeys;
    // The portal where the session has one; asked once.
    static GlobalHotKeys* chosen = nullptr;
    if (!chosen) {
        if (QCoreApplication::instance() && PortalGlobalHotKeys::portalAvailable())
            chosen = new PortalGlobalHotKeys(QCoreApplication::instance());
        else if (QCoreApplication::instance() && X11HotKeyGrab::available())
            chosen = new X11GlobalHotKeys(QCoreApplication::instance());
        else
            chosen = new UnavailableGlobalHotKeys();
    }
    return *chosen;
}

void GlobalHotKeys::setInstanceForTesting(GlobalHotKeys* hotKeys)
{
    startupHotKeysOverride() = hotKeys;
}

QKeySequence copilotHotKey()
{
    return CopilotActivation::hotKey();
}

void showAndFocus(QWidget* window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void registerHotKeys(GlobalHotKeys& hotKeys, std::function<QWidget*()> window)
{
    try {
        hotKeys.unregisterAll();
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        hotKeys.registerHotKey(id, copilotHotKey(), [window] {
            showAndFocus(window ? window() : nullptr);
            CopilotActivation::instance().flip();
        });
    } catch (const std::exception& error) {
        qCDebug(lcStartupSteps) << "no global hot key:" << error.what();
    } catch (...) {
        logCaughtFailure(lcStartupSteps(), "registering the global hot key", QtDebugMsg);
    }
}

QKeySequence trackerHotKey()
{
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_G);
}

void registerTrackerHotKey(GlobalHotKeys& hotKeys, std::function<void()> open)
{
    try {
        hotKeys.registerHotKey(QUuid::createUuid().toString(QUuid::WithoutBraces), trackerHotKey(), std::move(open));
    } catch (const std::exception& error) {
        qCDebug(lcStartupSteps) << "no tracker hot key:" << error.what();
    }
}

QString trayToolTipFor(int unread)
{
    return unread > 0 ? QStringLiteral("Tolvik (%1)").arg(unread) : QStringLiteral("Tolvik");
}

namespace {

// The tooltip follows the badge of each session in turn; between accounts it shows none.
void followSessionBadges(LinuxMenuBarHost* host, SessionHost& sessions)
{
    auto following = std::make_shared<QMetaObject::Connection>();
    const auto follow = [host, following](AccountSession* session) {
        QObject::disconnect(*following);
        if (!session) {
            host->setFallbackTip(trayToolTipFor(0));
            return;
        }
        AppBadgeService& badge = accountNotificationsOf(*session).badge();
        host->setFallbackTip(trayToolTipFor(badge.shownCount()));
        *following = QObject::connect(&badge, &AppBadgeService::shownCountChanged, host,
                                      [host](int count) { host->setFallbackTip(trayToolTipFor(count)); });
    };
    follow(sessions.current());
    QObject::connect(&sessions, &SessionHost::sessionChanged, host, follow);
}

} // namespace

LinuxMenuBarHost* installTray(std::function<QWidget*()> window, SessionHost* sessions, HostChannels& channels)
{
    QSystemTrayIcon* tray = nullptr;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray = new QSystemTrayIcon(QApplication::windowIcon(), qApp);
        tray->setObjectName(QStringLiteral("systemTray"));
        QObject::connect(tray, &QSystemTrayIcon::activated, tray, [window](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                showAndFocus(window());
        });
    }
    // The tray's rows and icon come over "tolvik/menu_bar" from the tray logic; without a tray
    // its "show" fails and quitting stays in the main window.
    auto* host = new LinuxMenuBarHost(channels, tray, qApp);
    host->setObjectName(QStringLiteral("menuBarHost"));
    // The tray says what the icon badge says, for panels that show no badge.
    host->setFallbackTip(trayToolTipFor(0));
    if (sessions)
        followSessionBadges(host, *sessions);
    return host;
}

} // namespace tolvik::startup_steps
