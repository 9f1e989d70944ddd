#pragma once

#include "services/desktop_tracker/tracker_labels.h"
#include "services/notifications/tracker_never_notice.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class DesktopTrackerFeed;
class DesktopTrackerNotifier;
class StateContainer;
class StateNotifierBase;
class SystemTray;
class TrackerHeldWeek;
class TrackerMainActions;
class TrackerPillHost;
class TrackerWendo;
class TrackerWindowHost;
class WindowChannel;

// Where the tracker shows itself, beside the main window; unset members are found on the
// application when `lookUp` (the tray "system_tray", the sub-windows "sub_windows", the tracker
// window host "tracker_window_host"); without sub-windows there is no pill or tracker window.
struct DesktopTrackerSurfaces
{
    std::function<SystemTray*()> tray;
    WindowChannel* windows = nullptr;
    TrackerWindowHost* windowHost = nullptr;
    std::function<QCoro::Task<void>()> showMainWindow;
    // Navigates the main window's router; none before the root view.
    std::function<void(const QString& location)> navigate;
    bool lookUp = true;
};

struct DesktopTrackerState;
// The pill shows while the tracker runs, or is paused while switched on, unless "pill" is false.
bool trackerPillShown(const DesktopTrackerState& state, const Json& settings);

// The one binding of the main window's tracker to its surfaces: the tray and menu bar, the
// pill, the tracker window, the never-track answers and the quit hook. It follows whichever
// account is signed in; an account switch refreshes every surface at once.
class DesktopTrackerBinding final : public QObject
{
public:
    DesktopTrackerBinding(StateContainer& state, DesktopTrackerSurfaces surfaces);
    ~DesktopTrackerBinding() override;

    void refresh();
    // The summary tray, menu bar and pill show for the tracker's state now; none when unsupported.
    std::optional<TrackerSummary> summary() const;
    bool pillWanted() const;
    void answerNever(const QString& key, TrackerNeverAnswer answer);

    TrackerWendo& wendo() const { return *_wendo; }
    TrackerHeldWeek& week() const { return *_week; }
    TrackerMainActions& actions() const { return *_actions; }
    TrackerPillHost* pill() const { return _pill; }
    TrackerWindowHost* windowHost() const;

private:
    // A holder the surfaces follow; followed anew once it is made again (another account, other
    // inputs), since a rebuilt holder's changes would otherwise reach no one.
    struct Followed
    {
        QPointer<QObject> holder;
        QMetaObject::Connection changed;
        QMetaObject::Connection gone;
    };
    void follow(Followed& followed, StateNotifierBase& holder, void (DesktopTrackerBinding::*slot)());
    void followSources();
    void followTracker();
    void refreshWindow();
    [[nodiscard]] QCoro::Task<void> openTrackerSettings();

    QPointer<StateContainer> _state;
    DesktopTrackerSurfaces _surfaces;
    DesktopTrackerFeed* _feed = nullptr;
    TrackerWendo* _wendo = nullptr;
    TrackerHeldWeek* _week = nullptr;
    TrackerMainActions* _actions = nullptr;
    TrackerPillHost* _pill = nullptr;
    QPointer<TrackerWindowHost> _windowHost;
    QPointer<DesktopTrackerNotifier> _tracker;
    QMetaObject::Connection _trackerWatch;
    bool _lateListeners = false;
    Followed _tasks;
    Followed _status;
    Followed _timers;
    // Confirmations answered before the account's tracker could take them.
    QStringList _pendingConfirms;
};

// The main window's side of the desktop tracker, bound once per window state.
void bindDesktopTracker(StateContainer& state);
void bindDesktopTracker(StateContainer& state, DesktopTrackerSurfaces surfaces);
DesktopTrackerBinding* desktopTrackerBinding(StateContainer& state);
// The thread owner bound to the window's state, or none before binding.
TrackerWendo* desktopTrackerWendo(StateContainer& state);
// Its tracker window actions, or none before binding.
TrackerMainActions* desktopTrackerActions(StateContainer& state);

// What a start's arguments ask for: the main window, or a sub-window ("multi_window", its id,
// its role) that runs the pill, the tracker window or, for any other role, an empty view.
enum class SubWindowEntry { none, empty, pill, trackerWindow };
bool isSubWindowEntry(const QStringList& arguments);
SubWindowEntry subWindowEntryOf(const QStringList& arguments);

} // namespace tolvik
