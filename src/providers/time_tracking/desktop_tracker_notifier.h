#pragma once

#include "models/time_tracking/tracker_records.h"
#include "models/time_tracking/tracker_rules.h"
#include "providers/state/state_notifier.h"
#include "services/desktop_tracker/desktop_tracker_run.h"
#include "models/time_tracking/time_entry.h"
#include "services/desktop_tracker/tracker_engine.h"
#include "services/desktop_tracker/tracker_judged_keys.h"
#include "services/desktop_tracker/tracker_signals.h"
#include "services/desktop_tracker/tracker_upload.h"
#include "utils/json/json.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class Preferences;

// An app the user marked not work twice, offered for never tracking.
struct TrackerNeverOffer
{
    QString appId;
    QString appName;
    bool operator==(const TrackerNeverOffer&) const = default;
};

// What asking the assistant to judge found: how many apps and sites it judged, and how many of
// them it would keep out of tracking (hide or never).
struct TrackerWendoAnswer
{
    int judged = 0;
    int privateCount = 0;
    bool operator==(const TrackerWendoAnswer&) const = default;
};

// Where a window state's time was placed by hand: not work, or a task.
struct TrackerTaughtTarget
{
    bool notWork = false;
    std::optional<QString> taskId;
    bool operator==(const TrackerTaughtTarget&) const = default;
};

// The target given at least nine tenths of the spans' whole seconds by the entries (the not-work
// ones counted apart, entries without a task not at all); none otherwise.
std::optional<TrackerTaughtTarget> trackerTaughtTarget(const std::vector<TrackerSpan>& spans,
                                                       const std::vector<TimeEntry>& entries);

// What this computer alone holds of some entries' titles and sites.
struct TrackerRowDetails
{
    QHash<QString, QString> apps; // "title:" or "domain:" and the text -> the app that showed it
    QStringList domains;
    QStringList titles;
};

// What every tracker surface reads of the desktop tracker.
struct DesktopTrackerState
{
    bool supported = false;
    bool enabled = false;
    bool reviewed = false;
    bool running = false;
    bool paused = false;
    TrackerNow now;
    bool offline = false;
    bool matchingLimited = false;
    bool accessibilityMissing = false;
    std::optional<TrackerSyncProblem> syncProblem;
    std::optional<TrackerNeverOffer> neverOffer;
    bool claudeCodeConnected = false;
    bool claudeCodeBusy = false;
    std::optional<QString> claudeCodeError;
    // What this computer could not write after forgetting never-tracked apps' titles; retried.
    std::optional<QString> forgetProblem;

    bool needsAccessibility() const { return running && accessibilityMissing; }
    bool operator==(const DesktopTrackerState&) const = default;
};

// Decides whether the tracker runs for the signed-in user and keeps one `DesktopTrackerRun` for
// that user: another user, or a decision against running, shuts the current run down (its last
// post says tracking stopped, its files written) before anything else starts. It also keeps the
// privacy rules the engine decides with, the keys the server already judged ("judged.json") and
// the offers to never track an app.
class DesktopTrackerNotifier final : public StateNotifier<DesktopTrackerState>
{
public:
    // Makes the run of one user; `fillRunDeps` hands the holder's own callbacks to the run.
    using MakeRun = std::function<std::unique_ptr<DesktopTrackerRun>(const QString& userId, DesktopTrackerNotifier& notifier)>;

    struct Inputs
    {
        std::optional<QString> userId;
        bool featureAllowed = false;
        Json settings = Json::object(); // "time-tracker.settings"
    };

    // The window's synced preferences ("time-tracker.settings", "time-tracker.rules").
    struct Synced
    {
        std::function<Json(const QString& key)> read;             // null when absent
        std::function<void(const QString& key, const Json& value)> write;
        std::function<bool()> synced;                             // the server's copy was read for this user

        Json value(const QString& key) const { return read ? read(key) : Json(); }
        void set(const QString& key, const Json& json) const
        {
            if (write)
                write(key, json);
        }
        bool ready() const { return synced && synced(); }
    };

    struct Deps
    {
        const Clock* clock = nullptr; // none: the process clock
        // The user's tracker folder; none: nothing of the holder's own is kept on disk.
        std::function<std::optional<TrackerRunFiles>(const QString& userId)> files;
        TrackerClassifier::Send classify;
        Preferences* device = nullptr; // "time_tracker.config", "time_tracker.not_work_counts"
        std::function<QCoro::Task<TrackerConfig>()> fetchConfig;
        std::optional<QString> webBaseUrl; // its host counts as an own site
        std::function<QCoro::Task<QString>()> deviceId; // none: entries are never "recorded here"
        std::optional<QString> claudeCodeHome; // Claude Code's home folder; none: the user's
    };

    // `deps.clock` is required.
    DesktopTrackerNotifier(MakeRun makeRun, Deps deps);
    ~DesktopTrackerNotifier() override;

    void bindSynced(Synced synced);

    // Applies new inputs; evaluations never overlap, the newest inputs win.
    [[nodiscard]] QCoro::Task<void> evaluate(Inputs inputs);
    [[nodiscard]] QCoro::Task<void> pause();
    [[nodiscard]] QCoro::Task<void> resume();
    // Quitting: the run's files first, then its last upload within two seconds.
    [[nodiscard]] QCoro::Task<bool> stopForQuit();
    // Signing out: the run shuts down (last post, files) and nothing starts again.
    [[nodiscard]] QCoro::Task<void> shutdownForSignOut();

    // Switches tracking on ("track" true; "reviewedAt" now when reviewed rules are given, which
    // are written bounded) and records the keys of the judgements the first run made.
    void turnOn(const TrackerJudgements& judgements = {}, const std::optional<TrackerRules>& reviewedRules = std::nullopt);
    void turnOff();

    // The assistant judges the given installed apps and the recent sites; none when nothing
    // could be judged.
    [[nodiscard]] QCoro::Task<std::optional<TrackerWendoAnswer>> askWendo(std::vector<TrackerInstalledApp> apps);
    // The first run's judgement of the installed apps, returned and not applied.
    [[nodiscard]] QCoro::Task<TrackerJudgements> judgeInstalled(std::vector<TrackerInstalledApp> apps);
    // The sites of the local details, newest first (at most eight).
    QStringList recentDomains() const;

    // A rule the user set: `level` for the app (platform "macos" unless given) and the domain;
    // what the local details hold of them is forgotten.
    void neverTrack(const std::optional<QString>& appId, const std::optional<QString>& name,
                    const std::optional<QString>& domain = std::nullopt, TrackerLevel level = TrackerLevel::never,
                    const std::optional<QString>& platform = std::nullopt);
    // The user confirmed a never-track notice: its automatic rule becomes theirs.
    void confirmNever(const QString& key);
    // A time entry moved to not work (its first app counts), or the open block chosen not work.
    [[nodiscard]] QCoro::Task<void> notedNotWork(const TimeEntry& entry);
    [[nodiscard]] QCoro::Task<void> notedNotWork(const TrackerBlock& block);
    void answerNeverOffer(bool yes);

    // Queries of the surfaces; empty without an engine or details.
    bool recordedHere(const TimeEntry& entry) const;
    std::vector<TrackerLocalDetails::Window> windowsOf(const std::vector<TimeEntry>& entries);
    std::vector<TrackerLocalDetails::Window> windowsBetween(std::optional<Instant> from, std::optional<Instant> to);
    QHash<QString, TrackerRole> rolesOf(const std::vector<TimeEntry>& entries,
                                        const std::vector<TrackerLocalDetails::Window>& windows) const;
    TrackerRowDetails rowDetails(const std::vector<TimeEntry>& entries);
    std::optional<TrackerLocalDetails::Of> localDetails(const QString& clientId) const;

    // Commands of the surfaces; without an engine they do nothing.
    void setWindowRole(const std::vector<TimeEntry>& entries, const TrackerLocalDetails::Window& window, TrackerRole role);
    // The cut instant, or none when the block is not the running one.
    [[nodiscard]] QCoro::Task<std::optional<Instant>> cutOpenBlock(QString clientId);
    [[nodiscard]] QCoro::Task<void> endActivitiesOf(QStringList clientIds);
    void runMoved(const std::vector<TimeEntry>& entries, bool notWork, const std::optional<QString>& taskId);
    // One window (or one state of it, with the other states it was `seen` in) moved by the user:
    // the engine learns it, its requests go and the state shows where the front went.
    void windowMoved(const TrackerResource& resource, Instant at, bool notWork, const std::optional<QString>& taskId,
                     const std::optional<QString>& state, const QStringList& seen = {});
    void teachFrom(const std::vector<TimeEntry>& entries);
    void forgetTitles(const QStringList& clientIds, const QStringList& texts);
    void chooseNow(bool notWork, const std::optional<QString>& taskId);
    void answerAway(bool yes);
    void answerExisting(bool yes);
    void agentStillRunning(bool yes);
    void draftRejected(const QString& taskId, const std::optional<QString>& moveTo);
    [[nodiscard]] QCoro::Task<void> grantAccessibility();
    // The settings panel's "Connect Claude Code" (true) and "Disconnect" (false): our hooks in
    // Claude Code's settings and "agentHooks"; nothing while one runs, a failure in `claudeCodeError`.
    void editClaudeCode(bool connect);

    // The window's synced store: the rules changed, or its copy became the server's.
    void rulesChanged();
    void syncedChanged(bool synced);
    // The product's own window shows this route path.
    void routed(const QString& path);

    DesktopTrackerRun* run() { return _run.get(); }
    std::optional<QString> userId() const { return _userId; }
    // The user of the latest inputs, whether or not the tracker runs for them.
    std::optional<QString> signedInUserId() const { return _last.userId; }
    const TrackerConfig& config() const { return _config; }
    const QSet<QString>& judged() const { return _judged.keys().keys(); }
    TrackerOwn own() const;
    TrackerPrivacy privacyFor(const Json& rules) const;
    // Gives a run's deps the holder's privacy, timing, classifier and findings.
    void fillRunDeps(DesktopTrackerRun::Deps& deps);

    // The run's findings, as the state shows them.
    void noteUploaded(const TrackerUploader::Outcome& outcome);
    void noteMatchFlags(std::optional<bool> matchingLimited, std::optional<bool> offline);
    // Sets `now` to the engine's now-view.
    void publish();

    // Waits until "judged.json" holds every save asked for so far.
    [[nodiscard]] QCoro::Task<void> judgedWritten();

private:
    [[nodiscard]] QCoro::Task<void> shutdownRun();
    [[nodiscard]] QCoro::Task<void> loadConfig();
    void applyRules();
    void applyJudgements(const TrackerJudgements& judgements, const QSet<QString>& keys);
    void mergeHeldJudgements();
    void dropOwnAutoRules();
    // The local details keep nothing of what the rules never track, written at once.
    void forgetNeverTracked(const TrackerRules& rules);
    void writeForgotten();
    [[nodiscard]] QCoro::Task<void> countNotWork(QString appId, QString name);
    const Clock& clock() const;

    MakeRun _makeRun;
    Deps _deps;
    Synced _synced;
    std::unique_ptr<DesktopTrackerRun> _run;
    std::optional<QString> _userId;
    Inputs _last;
    std::optional<Inputs> _pending;
    bool _evaluating = false;
    bool _quitting = false;
    TrackerConfig _config;
    // Keys of apps and sites already judged, and whose they are.
    TrackerJudgedFile _judged;
    // Judgements that came before the store held this user's rules: merged once it does.
    TrackerJudgements _heldJudgements;
    std::optional<QString> _routePath;
    std::optional<QString> _deviceId;
    TrackerNative* _native = nullptr; // the run's, for the permission
    bool _forgetUnwritten = false; // the details forgot something "details.json" still holds
    AliveToken _alive;
};

inline constexpr int kTrackerMaxJudged = TrackerJudgedKeys::kMax;
inline constexpr const char* kTrackerNotWorkCounts = "time_tracker.not_work_counts";
inline constexpr const char* kTrackerConfigKey = "time_tracker.config";
// "app:macos|id" for an app, "site:domain" for a site, in lower case.
QString trackerAppKey(const QString& platform, const QString& appId);
QString trackerSiteKey(const QString& domain);
// The rules without automatic rules of own apps and sites; none before the store is synced or
// when nothing would change.
std::optional<Json> trackerRulesWithoutOwnAuto(const Json& rules, bool synced, const TrackerOwn& own);
std::optional<TrackerRules> trackerRulesWithNeverConfirmed(const TrackerRules& rules, const QString& key);
// The decision a time entry stands for.
TrackerDecision trackerDecisionOf(const TimeEntry& entry);

} // namespace tolvik
