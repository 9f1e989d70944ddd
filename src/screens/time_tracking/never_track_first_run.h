#pragma once

#include "screens/time_tracking/never_track_view.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QStackedLayout;

namespace tolvik {

class AppButton;
class DesktopTrackerNotifier;
class NeverTrackRules;
class StateContainer;

// What "Start tracking" hands to the tracker: the rules the user reviewed and the judgements
// that were applied to them.
struct NeverTrackReview
{
    TrackerJudgements judgements;
    TrackerRules rules;
};

// What the check needs of the window and the tracker.
struct NeverTrackFirstRunHooks
{
    std::function<Json()> settings;    // "time-tracker.settings"
    std::function<Json()> storedRules; // "time-tracker.rules"
    std::function<NeverTrackComputer()> computer;
    std::function<QCoro::Task<std::vector<TrackerInstalledApp>>()> installedApps;
    std::function<QCoro::Task<TrackerJudgements>(std::vector<TrackerInstalledApp>)> judgeInstalled;
    // None: on with the stored rules; a review: its rules saved, its judgements recorded.
    std::function<QCoro::Task<void>(std::optional<NeverTrackReview>)> turnOn;
};

// The one-time check before tracking starts: the assistant judges the installed apps, then the
// user reviews the rules. Nothing is saved here; "Start tracking" hands the review out.
class NeverTrackFirstRun : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kWaitMs = 45'000;

    explicit NeverTrackFirstRun(NeverTrackFirstRunHooks hooks, QWidget* parent = nullptr);
    ~NeverTrackFirstRun() override;

    const TrackerRules& rules() const { return _rules; }
    const TrackerJudgements& judgements() const { return _judgements; }
    const NeverTrackComputer& computer() const { return _computer; }
    bool isChecking() const { return _checking; }
    NeverTrackReview review() const { return {_judgements, _rules}; }

    // The editor once judging has ended.
    NeverTrackRules* editor() const { return _editor; }
    QWidget* spinner() const { return _spinner; }
    // The panel's actions; the panel takes them over.
    AppButton* cancelButton() const;
    AppButton* startButton() const;

Q_SIGNALS:
    void cancelRequested();
    void startRequested();
    void checkingFinished();

private:
    [[nodiscard]] QCoro::Task<void> judge();
    void showEditor(std::vector<TrackerInstalledApp> installed);

    NeverTrackFirstRunHooks _hooks;
    TrackerRules _rules;
    NeverTrackComputer _computer;
    TrackerJudgements _judgements;
    bool _checking = true;
    QStackedLayout* _stack = nullptr;
    QWidget* _spinner = nullptr;
    NeverTrackRules* _editor = nullptr;
    QPointer<AppButton> _cancel;
    QPointer<AppButton> _start;
};

// This computer for the editor: the wire platform and the tracker's recent domains (none while
// nobody is signed in).
NeverTrackComputer neverTrackComputer(StateContainer& state);
// Judging and turning on through the tracker `tracker` gives at each call (none: signed out,
// nothing is judged and nothing turns on).
void bindNeverTrackTracker(NeverTrackFirstRunHooks& hooks, std::function<DesktopTrackerNotifier*()> tracker);
// The check bound to the window: its synced settings and rules, its installed apps and the
// signed-in account's tracker.
NeverTrackFirstRunHooks neverTrackFirstRunHooks(StateContainer& state);

// Shows the check over the window of `context`; the review, or none when the user cancelled or
// dismissed it.
[[nodiscard]] QCoro::Task<std::optional<NeverTrackReview>> showNeverTrackFirstRun(QWidget* context,
                                                                                  NeverTrackFirstRunHooks hooks);

// Turns the tracker on: at once when a review time is stored, else after the check; a cancelled
// check leaves the tracker off and writes nothing.
[[nodiscard]] QCoro::Task<void> turnTrackerOn(QWidget* context, NeverTrackFirstRunHooks hooks);
[[nodiscard]] QCoro::Task<void> turnTrackerOn(QWidget* context, StateContainer& state);

} // namespace tolvik
