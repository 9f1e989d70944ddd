#pragma once

#include "database/wallet/snapshot_cache.h"
#include "models/time_tracking/time_entry.h"
#include "models/time_tracking/time_start_record.h"
#include "models/time_tracking/tracker_records.h"
#include "models/time_tracking/week_report.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/time_tracking/time_entries_service.h"
#include "services/wallet/reward_events_service.h"
#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tolvik {

template <typename T>
class CachedWeekNotifier;
using WeekEntriesNotifier = CachedWeekNotifier<std::vector<TimeEntry>>;

// Subscribes a sink to the time changes of the signed-in user; answers the unsubscriber.
using TimeChangeSource = std::function<std::function<void()>(std::function<void(TimeChanged)>)>;
// The changes a reward events service reports (none: a source that never reports).
TimeChangeSource timeChangesOf(RewardEventsService* events);

// The store of the signed-in user's time entries, as published: the three live lists, the
// loaded tasks' entries and earnings, and what is in flight or failed.
struct TimeTrackingState
{
    static constexpr qint64 kResumableSeconds = 86400;

    std::vector<TimeEntry> running; // the server's, plus optimistic "pending:" entries
    std::vector<TimeEntry> paused;
    std::vector<TimeEntry> tracking; // what the desktop tracker records now
    // Newest first. The lists are shared between states: a change to one task copies only that
    // list, and comparing two states skips the lists they share.
    std::map<QString, QList<TimeEntry>> entriesByTask;
    std::map<QString, TaskEarnings> earningsByTask;
    QSet<QString> loadingTasks;
    QSet<QString> partialTasks; // the list stopped at the page cap: older entries exist
    QSet<QString> busyTasks;    // a timer command is in flight
    // The failure of the last read of a task's entries, cleared by its next good read; the list
    // shown is the last good one.
    std::map<QString, QString> taskReadErrors;
    // Tasks whose last read got no answer (offline): the last good list stands, without an error.
    QSet<QString> offlineTasks;
    std::optional<QString> liveReadError; // the same for the live lists
    // Why this device could not keep the live lists or the starts in flight (a full disk), until
    // both are kept again; the timers themselves still reach the server.
    std::optional<QString> unkeptOnDevice;

    std::optional<TimeEntry> runningFor(const QString& taskId) const;
    // A pause of the task that ended under 24 hours before `now` (older ones cannot resume).
    std::optional<TimeEntry> pausedFor(const QString& taskId, Instant now) const;
    // The tracker's entry of the task, one not from an agent first.
    std::optional<TimeEntry> trackingFor(const QString& taskId) const;
    // A running or tracking entry exists for the task.
    bool isLive(const QString& taskId) const;

    bool operator==(const TimeTrackingState&) const = default;
};

// The entries whose clocks tick: every running one, then per task at most one tracking entry
// (not-agent ones first), none for a task that has a timer or an entry without tasks.
std::vector<TimeEntry> liveClocks(const std::vector<TimeEntry>& running, const std::vector<TimeEntry>& tracking);
// An entry of another team than the personal one belongs to that team's workspace; every
// other entry to "personal".
bool entryInWorkspace(const TimeEntry& entry, const QString& workspaceId, const std::optional<QString>& personalTeamId);

// An undo asked for after its account left.
class TimeUndoExpired : public std::runtime_error
{
public:
    TimeUndoExpired() : std::runtime_error("That can no longer be undone.") {}
    static QString message() { return QStringLiteral("That can no longer be undone."); }
};

struct TimeTrackingDeps
{
    std::optional<QString> userId; // none: nothing cached or read, commands fail at the service
    TimeEntriesService* service = nullptr;
    SnapshotCache* cache = nullptr;
    TimeChangeSource changes; // none: no events
    qint64 rereadIntervalMs = 2000;
    qint64 jitterMs = 3000;
    GatewayConnectHook onConnect; // the gateway's openings; none: never opens
    GatewayCatchUpCore::Random random;
    // The signed-in user now, for undos asked for later; none: the store's user.
    std::function<std::optional<QString>()> signedInUserId;
};

// The signed-in user's store of time entries (see TimeTrackingState): cache-first, reread on
// every gateway opening and on the user's "time.changed" events, with the optimistic timer
// commands and the edits. Made anew for every user; after disposal nothing is published.
class TimeTrackingNotifier final : public StateNotifier<TimeTrackingState>
{
public:
    static constexpr const char* kRunningKey = "time:running";
    // Starts shown as running whose answer has not come: written before each request goes, so a
    // start survives a crash and is sent again at the next start unless the server shows it had
    // landed (a record a full disk would not let go of outlives its answer).
    static constexpr const char* kStartingKey = "time:starting";

    explicit TimeTrackingNotifier(TimeTrackingDeps deps);
    ~TimeTrackingNotifier() override;

    const std::optional<QString>& userId() const { return _userId; }
    Instant now() const;

    // Watches of a task by the screens that show it; only watched tasks are reread.
    int open(const QString& taskId);
    void close(const QString& taskId);
    bool isWatched(const QString& taskId) const { return _watchers.contains(taskId); }

    // The reads never fail: a failure stays in the state beside the last good data.
    [[nodiscard]] QCoro::Task<void> loadTask(QString taskId);
    [[nodiscard]] QCoro::Task<void> loadEarnings(QString taskId);
    [[nodiscard]] QCoro::Task<void> refreshRunning();
    // Replaces the three live lists, as a read of them does.
    void showLive(RunningEntries lists);

    // ---- timer commands (time_tracking_timers.cpp) ----
    // Each does nothing while a command on the task is in flight; a failure rolls the
    // optimistic change back from the state current then and passes on.
    [[nodiscard]] QCoro::Task<void> start(QString taskId, std::optional<QString> teamId);
    [[nodiscard]] QCoro::Task<void> pause(QString taskId);
    [[nodiscard]] QCoro::Task<StopResult> stop(QString taskId);
    [[nodiscard]] QCoro::Task<void> switchToManual(QString taskId, std::optional<QString> teamId);

    // ---- edits, deletes and reassignments (time_tracking_edits.cpp) ----
    [[nodiscard]] QCoro::Task<TimeEntry> edit(TimeEntry entry, TimeEntryEdit change);
    // `key` is the caller's, kept while the user retries the same input.
    [[nodiscard]] QCoro::Task<TimeEntry> log(Instant startedAt, Instant endedAt, QString taskId,
                                             std::optional<QString> teamId, std::optional<QString> note, QString key);
    [[nodiscard]] QCoro::Task<void> editPause(QString entryId, Instant start, Instant end);
    [[nodiscard]] QCoro::Task<void> deletePause(QString entryId);
    // Deletes the entry's whole loaded run (every id in one request); the answer's token undoes it.
    [[nodiscard]] QCoro::Task<DeleteResult> deleteEntry(TimeEntry entry);
    using Pieces = std::vector<std::pair<QString, std::vector<TimeSpan>>>;
    [[nodiscard]] QCoro::Task<DeleteResult> deleteTracked(std::vector<TimeEntry> entries, QPointer<WeekEntriesNotifier> week,
                                                          std::optional<Pieces> pieces = {});
    // `actingUserId` is the user who made the change; another one (or none) signed in now sends
    // nothing and fails with TimeUndoExpired.
    [[nodiscard]] QCoro::Task<void> undoDelete(QString token, QString actingUserId, QPointer<WeekEntriesNotifier> week);
    [[nodiscard]] QCoro::Task<ReassignResult> reassign(std::vector<TimeEntry> entries, bool notWork,
                                                       std::optional<QString> taskId, QPointer<WeekEntriesNotifier> week,
                                                       std::optional<QString> appId = {},
                                                       std::optional<std::vector<TimeSpan>> spans = {});
    [[nodiscard]] QCoro::Task<void> undoReassign(std::vector<ReassignUndo> undos, QString actingUserId,
                                                 QPointer<WeekEntriesNotifier> week);
    [[nodiscard]] QCoro::Task<void> resolveDraft(QString draftTaskId, bool keep, QPointer<WeekEntriesNotifier> week,
                                                 std::optional<QString> moveTo = {});

    // The sentence a failed command of the store shows the user.
    static QString errorSentence(const std::exception_ptr& failure);

    // The entry as a move by hand shows it before the answer.
    static TimeEntry placed(const TimeEntry& entry, bool notWork, const std::optional<QString>& taskId, Instant now);
    static QString taskKey(const QString& taskId) { return QStringLiteral("time:task:") + taskId; }
    // Entries of the list's object items; throws on an entry that does not read.
    static std::vector<TimeEntry> parseEntries(const Json& list);

private:
    void onDispose() override;
    bool alive() const { return !isDisposed(); }
    QString nextPendingId();
    TimeEntry pendingTimer(const QString& taskId, const std::optional<QString>& teamId) const;
    void setBusy(const QString& taskId, bool busy);
    void upsert(const TimeEntry& entry);
    void removeEntry(const QString& entryId);
    void setTask(const QString& taskId, std::vector<TimeEntry> entries, bool partial, bool persist);
    void persistTask(const QString& taskId);
    void persistRunning();
    [[nodiscard]] QCoro::Task<void> writeRunning();
    std::vector<TimeEntry> loadedRunOf(const TimeEntry& entry) const;
    [[nodiscard]] QCoro::Task<void> hydrateRunning();
    // Shows the starts a crash left unanswered and sends them again.
    void recoverStarts(const Json& stored);
    [[nodiscard]] QCoro::Task<void> resendStart(QString taskId);
    // The server's timers of a recovered start's task when that start had landed there (none
    // running when it was stopped since), none when it had not. Throws as the reads do.
    [[nodiscard]] QCoro::Task<std::optional<std::vector<TimeEntry>>> landedStart(QString taskId,
                                                                                 std::optional<Instant> keptAt);
    [[nodiscard]] QCoro::Task<void> writeStarting();
    // A write of the live lists or the starts failed (a text) or was kept (none).
    void noteKept(bool starting, std::optional<QString> unkept);
    void startSettled(const QString& taskId);
    // The answer of a start: its entries replace the optimistic one.
    void takeStartAnswer(TimeTrackingState& next, const QString& optimisticId, std::vector<TimeEntry> answer,
                         const std::optional<TimeEntry>& resumed, const std::optional<qint64>& carried) const;
    [[nodiscard]] QCoro::Task<void> reread();
    void onChanged(const TimeChanged& change);
    void rereadRun(const QStringList& taskIds);
    void reloadEarnings(const QStringList& taskIds);
    void applyReassign(const QStringList& ids, const ReassignResult& result, QPointer<WeekEntriesNotifier> week);
    void refetchWeek(QPointer<WeekEntriesNotifier> week);
    bool actingUserStillHere(const QString& actingUserId) const;
    TimeEntriesService& service() const;

    std::optional<QString> _userId;
    TimeEntriesService* _service;
    SnapshotCache* _cache;
    std::function<std::optional<QString>()> _signedInUserId;
    std::function<void()> _releaseChanges;
    Completer<void> _hydrated;
    std::unique_ptr<GatewayCatchUp<int>> _live;
    int _nextPending = 0;
    bool _runningStale = true;
    // The last write of the starts in flight, of the live lists, failed.
    bool _startingUnkept = false;
    bool _runningUnkept = false;
    quint64 _liveWrites = 0; // timer writes gone out and landed; a live read spanning one is stale
    // Starts whose answer has not come, by task: what kStartingKey holds, and the shown entry's id.
    struct Starting
    {
        TimeStartRecord record;
        QString shownId;
        bool owed = false; // recovered after a crash: sent again until answered or refused
        bool sending = false;
        std::optional<Instant> keptAt; // a recovered start's instant as it was kept, when it was
    };
    std::map<QString, Starting> _starting;
    QSet<QString> _dirtyTasks;
    std::map<QString, int> _watchers;
};

// The window's store, rebuilt when the user, the service, the cache, the changes or the
// reread interval change.
extern const Provider<TimeTrackingNotifier> timeTrackingProvider;
// What this computer could not keep of the timers (TimeTrackingState::unkeptOnDevice), for the
// window to tell each time it begins.
extern const Computed<std::optional<QString>> timeUnkeptProvider;

} // namespace tolvik
