#pragma once

#include "models/time_tracking/tracker_block_pieces.h"
#include "models/time_tracking/tracker_records.h"
#include "models/time_tracking/tracker_rules.h"
#include "providers/time_tracking/tracker_where_rows.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tolvik {

class Task;
class DesktopTrackerNotifier;
class TimeTrackingNotifier;
template <typename T>
class CachedWeekNotifier;
using WeekEntriesNotifier = CachedWeekNotifier<std::vector<TimeEntry>>;
struct TrackerRowDetails;
enum class TrackerRole;

// A block operation refused before anything was sent; its message is for the user as it is.
class TrackerBlockRefusal : public std::runtime_error
{
public:
    explicit TrackerBlockRefusal(const QString& message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const { return _message; }

private:
    QString _message;
};

inline const QString kTrackerOtherComputerRecording =
    QStringLiteral("Another computer is still recording this row. Delete it there, or once it has ended.");
inline const QString kTrackerNothingToDeleteHere = QStringLiteral("That has no time this computer can delete yet.");

// What the block operations and the block sheet ask of this computer's tracker.
class TrackerBlockTracker
{
public:
    virtual ~TrackerBlockTracker() = default;
    virtual bool recordedHere(const TimeEntry& entry) const = 0;
    virtual std::vector<TrackerLocalWindow> windowsOf(const std::vector<TimeEntry>& entries) = 0;
    virtual std::vector<TrackerLocalWindow> windowsBetween(std::optional<Instant> from, std::optional<Instant> to) = 0;
    virtual QHash<QString, TrackerRole> rolesOf(const std::vector<TimeEntry>& entries,
                                                const std::vector<TrackerLocalWindow>& windows) const = 0;
    virtual TrackerRowDetails rowDetails(const std::vector<TimeEntry>& entries) = 0;
    // The first title recorded here for a block, or none.
    virtual std::optional<QString> localTitle(const QString& clientId) const = 0;
    // The sites recorded here for a block.
    virtual QStringList localDomains(const QString& clientId) const
    {
        Q_UNUSED(clientId);
        return {};
    }

    [[nodiscard]] virtual QCoro::Task<std::optional<Instant>> cutOpenBlock(QString clientId) = 0;
    [[nodiscard]] virtual QCoro::Task<void> endActivitiesOf(QStringList clientIds) = 0;
    virtual void runMoved(const std::vector<TimeEntry>& entries, bool notWork, const std::optional<QString>& taskId) = 0;
    [[nodiscard]] virtual QCoro::Task<void> notedNotWork(TimeEntry entry) = 0;
    virtual void windowMoved(const TrackerResource& resource, Instant at, bool notWork, const std::optional<QString>& taskId,
                             const std::optional<QString>& state, const QStringList& seen) = 0;
    virtual void setWindowRole(const std::vector<TimeEntry>& entries, const TrackerLocalWindow& window, TrackerRole role) = 0;
    virtual void forgetTitles(const QStringList& clientIds, const QStringList& texts) = 0;
    virtual void neverTrack(const std::optional<QString>& appId, const QString& name, const std::optional<QString>& domain,
                            TrackerLevel level, const std::optional<QString>& platform) = 0;
};

// What the block operations ask of the time store, with the screen's cached week bound in.
class TrackerBlockStore
{
public:
    using Pieces = std::vector<std::pair<QString, std::vector<TimeSpan>>>;
    virtual ~TrackerBlockStore() = default;
    [[nodiscard]] virtual QCoro::Task<DeleteResult> deleteTracked(std::vector<TimeEntry> entries,
                                                                  std::optional<Pieces> pieces) = 0;
    [[nodiscard]] virtual QCoro::Task<ReassignResult> reassign(std::vector<TimeEntry> entries, bool notWork,
                                                               std::optional<QString> taskId, std::optional<QString> appId,
                                                               std::optional<std::vector<TimeSpan>> spans) = 0;
    [[nodiscard]] virtual QCoro::Task<void> undoDelete(QString token) = 0;
    [[nodiscard]] virtual QCoro::Task<void> undoReassign(std::vector<ReassignUndo> undo) = 0;
    [[nodiscard]] virtual QCoro::Task<void> resolveDraft(QString draftTaskId, bool keep) = 0;
};

// The window's tracker holder behind the block operations.
class DesktopTrackerBlockTracker final : public TrackerBlockTracker
{
public:
    explicit DesktopTrackerBlockTracker(DesktopTrackerNotifier& tracker) : _tracker(tracker) {}
    bool recordedHere(const TimeEntry& entry) const override;
    std::vector<TrackerLocalWindow> windowsOf(const std::vector<TimeEntry>& entries) override;
    std::vector<TrackerLocalWindow> windowsBetween(std::optional<Instant> from, std::optional<Instant> to) override;
    QHash<QString, TrackerRole> rolesOf(const std::vector<TimeEntry>& entries,
                                        const std::vector<TrackerLocalWindow>& windows) const override;
    TrackerRowDetails rowDetails(const std::vector<TimeEntry>& entries) override;
    std::optional<QString> localTitle(const QString& clientId) const override;
    QStringList localDomains(const QString& clientId) const override;
    QCoro::Task<std::optional<Instant>> cutOpenBlock(QString clientId) override;
    QCoro::Task<void> endActivitiesOf(QStringList clientIds) override;
    void runMoved(const std::vector<TimeEntry>& entries, bool notWork, const std::optional<QString>& taskId) override;
    QCoro::Task<void> notedNotWork(TimeEntry entry) override;
    void windowMoved(const TrackerResource& resource, Instant at, bool notWork, const std::optional<QString>& taskId,
                     const std::optional<QString>& state, const QStringList& seen) override;
    void setWindowRole(const std::vector<TimeEntry>& entries, const TrackerLocalWindow& window, TrackerRole role) override;
    void forgetTitles(const QStringList& clientIds, const QStringList& texts) override;
    void neverTrack(const std::optional<QString>& appId, const QString& name, const std::optional<QString>& domain,
                    TrackerLevel level, const std::optional<QString>& platform) override;

private:
    DesktopTrackerNotifier& _tracker;
};

// The window's time store behind the block operations.
class TimeTrackingBlockStore final : public TrackerBlockStore
{
public:
    TimeTrackingBlockStore(TimeTrackingNotifier& store, WeekEntriesNotifier* week, QString actingUserId);
    QCoro::Task<DeleteResult> deleteTracked(std::vector<TimeEntry> entries, std::optional<Pieces> pieces) override;
    QCoro::Task<ReassignResult> reassign(std::vector<TimeEntry> entries, bool notWork, std::optional<QString> taskId,
                                         std::optional<QString> appId, std::optional<std::vector<TimeSpan>> spans) override;
    QCoro::Task<void> undoDelete(QString token) override;
    QCoro::Task<void> undoReassign(std::vector<ReassignUndo> undo) override;
    QCoro::Task<void> resolveDraft(QString draftTaskId, bool keep) override;

private:
    TimeTrackingNotifier& _store;
    QPointer<WeekEntriesNotifier> _week;
    QString _actingUserId;
};

struct TrackerDeleteOutcome
{
    QString label;
    std::optional<QString> undo; // the server's token
};

struct TrackerMoveOutcome
{
    QString label;
    std::vector<ReassignUndo> undo;
    // A move by spans that failed after some entries had moved: what moved stays, with its undo.
    std::exception_ptr failure;
};

// The block: `entry` and the entries of its run (empty: the entry alone).
struct TrackerBlockRef
{
    TimeEntry entry;
    std::vector<TimeEntry> entries;
    std::vector<TimeEntry> agents;

    std::vector<TimeEntry> rows() const { return entries.empty() ? std::vector<TimeEntry>{entry} : entries; }
};

// Deletes the whole block, one app's time or one window's; throws TrackerBlockRefusal before
// sending anything when this computer cannot say what to delete.
[[nodiscard]] QCoro::Task<TrackerDeleteOutcome> deleteTrackerTime(TrackerBlockRef block, std::optional<TrackerApp> app,
                                                                  std::optional<TrackerHeldWindow> window,
                                                                  TrackerBlockStore& store, TrackerBlockTracker& tracker);

// Moves the whole block, an app or a window to the choice (a task, not work, or back to
// Unsorted when neither). `tasks` gives the titles for the label.
[[nodiscard]] QCoro::Task<TrackerMoveOutcome> reassignTrackerTime(TrackerBlockRef block, std::optional<TrackerApp> app,
                                                                  std::optional<TrackerHeldWindow> window,
                                                                  TrackerTaskChoice choice, QList<Task> tasks,
                                                                  TrackerBlockStore& store, TrackerBlockTracker& tracker,
                                                                  Instant now);

// What the interactive move needs of its window.
struct TrackerMoveHooks
{
    // The change-task picker for the block's entry; none when dismissed.
    std::function<QCoro::Task<std::optional<TrackerTaskChoice>>(const TimeEntry& entry)> pick;
    std::function<QList<Task>()> tasks;
    // The 10 s snack bar with "Undo".
    std::function<void(const QString& label, std::function<QCoro::Task<void>()> undo)> showUndo;
    std::function<void(const QString& text)> showMessage;
    std::function<Instant()> now;
};

// Asks for the target unless `notWork` or `unsort`, moves, and shows the outcome; true when
// something moved.
[[nodiscard]] QCoro::Task<bool> moveTrackerTime(TrackerBlockRef block, std::optional<TrackerApp> app,
                                                std::optional<TrackerHeldWindow> window, bool notWork, bool unsort,
                                                TrackerMoveHooks hooks, TrackerBlockStore& store, TrackerBlockTracker& tracker);

// Undoes a move; a failure is shown and leaves the entries as they are.
[[nodiscard]] QCoro::Task<void> undoTrackerMove(TrackerBlockStore& store, std::vector<ReassignUndo> undo,
                                                std::function<void(const QString&)> showMessage);

// What a host shows for a failed block operation: a refusal's own sentence, else the ledger's.
QString trackerBlockFailureText(const std::exception_ptr& failure);

QString neverTrackedLine(TrackerLevel level, const QString& name);
QString draftResolvedLine(bool kept, std::optional<qint64> minutes = std::nullopt,
                          const std::optional<QString>& movedTo = std::nullopt);

} // namespace tolvik
