#pragma once

#include <qcoro/qcorotask.h>

#include <QKeySequence>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class HostChannels;
class LinuxMenuBarHost;
class Preferences;
class SessionHost;

// The environment and desktop steps of start-up, each on its own so tests can
// run them one by one.
namespace startup_steps {

constexpr const char* kAppEnvKey = "brisko_app_env";
constexpr const char* kSupabaseUrlKey = "brisko_supabase_url";
constexpr const char* kSupabaseAnonKeyKey = "brisko_supabase_anon_key";
constexpr const char* kBackendUrlKey = "brisko_backend_url";
constexpr const char* kAppEnvTier = "staging";

constexpr const char* kCliSetupChannel = "tolvik/cli_setup";
constexpr const char* kCliScriptPath = "backend/cli/brisko.sh";
constexpr const char* kCliDestination = "/usr/local/bin/brisko";
constexpr const char* kNotificationsChannel = "tolvik/notifications";

// For work done without the window: a marker other than "staging" first
// removes the three mirrored keys; then all are written afresh. Failures are
// ignored.
void writePreferenceMirror(Preferences& prefs, const QString& supabaseUrl, const QString& anonKey,
                           const QString& backendUrl);

// The first folder from `startDir` upwards (the root itself not tested) that
// holds "backend/cli/brisko.sh": the script's full path.
std::optional<QString> findCliScript(const QString& startDir);

// A developer checkout above `startDir`: asks the host to install its
// command-line script ("installCLI"), not awaited, failures ignored. Answers
// whether it asked.
bool requestCliInstall(HostChannels& channels, const QString& startDir);

// Tells the host the app is ready for queued taps and call pushes (not
// awaited), then replays a call answer stashed before the app was up.
void announceNotificationsReady(HostChannels& channels);

// Global hot keys of the desktop. Registration fails where the desktop has no
// way to grant them; start-up swallows that.
class GlobalHotKeys
{
public:
    virtual ~GlobalHotKeys() = default;
    virtual void unregisterAll() = 0;
    // Throws when the desktop refuses or cannot register.
    virtual void registerHotKey(const QString& id, const QKeySequence& keys, std::function<void()> onKeyDown) = 0;

    static GlobalHotKeys& instance();
    static void setInstanceForTesting(GlobalHotKeys* hotKeys);
};

// The main window's global hot key: Super+Ctrl+C shows and focuses the
// window and flips the assistant bar's switch.
QKeySequence copilotHotKey();
void showAndFocus(QWidget* window);

// Registers the window's hot keys; every failure swallowed. `window` is found
// afresh on each key press.
void registerHotKeys(GlobalHotKeys& hotKeys, std::function<QWidget*()> window);

// The tracker window's hot key, Control+Alt+G, under a fresh id; `open` runs on each press. A
// refusal is swallowed.
QKeySequence trackerHotKey();
void registerTrackerHotKey(GlobalHotKeys& hotKeys, std::function<void()> open);

// "Tolvik", with the icon badge's count in brackets when there is one.
QString trayToolTipFor(int unread);
// The one tray icon where the desktop has a tray (a click shows the window) and its answer to
// "tolvik/menu_bar", whose rows the tray logic sets; its tooltip follows the icon badge of the
// account `sessions` holds.
LinuxMenuBarHost* installTray(std::function<QWidget*()> window, SessionHost* sessions, HostChannels& channels);

} // namespace startup_steps
} // namespace tolvik
