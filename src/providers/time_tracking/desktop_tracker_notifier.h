#pragma once

#include "providers/state/state_notifier.h"
#include "services/desktop_tracker/desktop_tracker_run.h"
#include "services/desktop_tracker/tracker_upload.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// What every tracker surface reads of the desktop tracker.
struct DesktopTrackerState
{
    bool supported = false;
    bool enabled = false;
    bool reviewed = false;
    bool running = false;
    bool paused = false;
    bool offline = false;
    bool matchingLimited = false;
    bool accessibilityMissing = false;
    std::optional<TrackerSyncProblem> syncProblem;
    bool claudeCodeConnected = false;
    bool claudeCodeBusy = false;
    std::optional<QString> claudeCodeError;
    bool operator==(const DesktopTrackerState&) const = default;
};

// Decides whether the tracker runs for the signed-in user and keeps one `DesktopTrackerRun` for
// that user: another user, or a decision against running, shuts the current run down (its last
// post says tracking stopped, its files written) before anything else starts.
class DesktopTrackerNotifier final : public StateNotifier<DesktopTrackerState>
{
public:
    // Makes the run of one user; the notifier hands its own flag setters to the run's deps.
    using MakeRun = std::function<std::unique_ptr<DesktopTrackerRun>(const QString& userId, DesktopTrackerNotifier& notifier)>;

    struct Inputs
    {
        std::optional<QString> userId;
        bool featureAllowed = false;
        Json settings = Json::object(); // "time-tracker.settings"
    };

    explicit DesktopTrackerNotifier(MakeRun makeRun);
    ~DesktopTrackerNotifier() override;

    // Applies new inputs; evaluations never overlap, the newest inputs win.
    [[nodiscard]] QCoro::Task<void> evaluate(Inputs inputs);
    [[nodiscard]] QCoro::Task<void> pause();
    [[nodiscard]] QCoro::Task<void> resume();
    // Quitting: the run's files first, then its last upload within two seconds.
    [[nodiscard]] QCoro::Task<bool> stopForQuit();

    DesktopTrackerRun* run() { return _run.get(); }
    std::optional<QString> userId() const { return _userId; }

    // The run's findings, as the state shows them.
    void noteUploaded(const TrackerUploader::Outcome& outcome);
    void noteMatchFlags(std::optional<bool> matchingLimited, std::optional<bool> offline);

private:
    [[nodiscard]] QCoro::Task<void> shutdownRun();

    MakeRun _makeRun;
    std::unique_ptr<DesktopTrackerRun> _run;
    std::optional<QString> _userId;
    Inputs _last;
    std::optional<Inputs> _pending;
    bool _evaluating = false;
    bool _quitting = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tolvik
