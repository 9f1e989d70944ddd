#pragma once

// The outbox's insides, shared by its .cpp files only.

#include "services/chat/outbox/optimistic_outbox.h"
#include "services/chat/outbox/outbox_entry.h"
#include "utils/async/completer.h"
#include "utils/async/keyed_serial_queue.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <set>
#include <tuple>
#include <vector>

namespace tolvik::detail {

class OutboxCore;

// One account's files: a base folder (none: the app data folder) and the user id.
struct OutboxAccountKey
{
    std::optional<QString> baseDir;
    QString userId;

    bool operator==(const OutboxAccountKey&) const = default;
    bool operator<(const OutboxAccountKey& other) const
    {
        return std::tie(baseDir, userId) < std::tie(other.baseDir, other.userId);
    }
};

struct OutboxFile
{
    QString path;
    QString staging() const { return path + QLatin1String(".tmp"); }
    QString corrupt() const { return path + QLatin1String(".corrupt"); }
};

// The result of writing a whole snapshot.
enum class OutboxSnapshot {
    skipped, // released or forgotten: this instance writes nothing
    written, // the file holds every entry
    failed,  // the write did not reach the disk; the entries are only in memory
};

// The result of a row edit.
enum class OutboxEdit {
    written,   // the new rows are in place, or the files went because none remain
    unchanged, // the change asked for nothing
    failed,    // the file could not be read, or the write failed and was cleaned up
    unknown,   // the write failed and even the clean-up failed
};

using OutboxSignal = std::shared_ptr<Completer<void>>;

// A snapshot waiting for the account's file turn. It writes the entries as they
// are when it runs, so every change made before then waits for it instead of
// queueing a write of its own.
struct OutboxQueuedSnapshot
{
    Completer<bool> done; // whether the snapshot ran (not skipped)
    bool holdsNewSend = false;
};

// What the outboxes of one registry share (an account session's, or the process's). On the main
// thread only; work in flight holds it, so it outlives its registry until that work ends.
struct OutboxShared
{
    std::optional<QString> baseDir; // holds "chat_outbox_v2"; none: the app data folder
    std::map<OutboxAccountKey, std::weak_ptr<OutboxCore>> inUse;
    KeyedSerialQueue<OutboxAccountKey> fileWork; // the file turn of each account
    std::set<OutboxAccountKey> forgotten;
    std::map<OutboxAccountKey, std::vector<OutboxSignal>> removals;
    KeyedSerialQueue<QString> turns; // the per-message turn
    QHash<QString, std::vector<OutboxSignal>> attempts;
    QSet<QString> landed;
    QSet<QString> withdrawing;
    QSet<QString> gone;
    QHash<QString, std::set<qint64>> deleting;
    qint64 releaseEpoch = 0;
    qint64 ticket = 0;
    qint64 snapshotWrites = 0; // whole-queue writes begun, for tests to count
    OutboxRegistry::DropCopies dropCopies;
    OutboxRegistry::DropCopies defaultDropCopies; // when dropCopies is unset

    OutboxAccountKey keyOf(const QString& userId) const { return {baseDir, userId}; }
    bool isBlocked(const QString& id) const { return withdrawing.contains(id) || gone.contains(id); }
    bool deleteAskedAfter(const QString& id, std::optional<qint64> ticket) const;
    bool hasAttempt(const QString& id) const { return attempts.contains(id); }
};

// Kept text waits 30 days for its author.
// How often a snapshot that did not reach the disk is tried again.
inline constexpr qint64 kOutboxRewriteMs = 5000;
inline constexpr qint64 kOutboxKeepMicros = qint64(30) * 24 * 3600 * 1000000;

// --- file helpers (outbox_files.cpp); called inside the account's file turn ---
std::optional<OutboxFile> outboxFileOf(const OutboxAccountKey& key);
struct OutboxNewestRows
{
    std::vector<Json> rows;
    bool rescued = false;
};
// Throws when the queue file cannot be read.
OutboxNewestRows outboxReadNewest(const OutboxFile& file);
using OutboxRowChange = std::function<std::optional<std::vector<Json>>(std::vector<Json> rows)>;
OutboxEdit outboxEditRows(const OutboxFile& file, const OutboxRowChange& change);
// Writes `rows` to the staging file and renames it over the queue file.
bool outboxWriteRows(const OutboxFile& file, const std::vector<Json>& rows);
bool outboxRenameOver(const QString& from, const QString& to);
bool outboxRemoveIfExists(const QString& path);
QString outboxRowId(const Json& row);
void outboxLogIgnored(const char* what, const std::exception_ptr& error);
void outboxLogIgnored(const char* what, const QString& why);

using OutboxSharedPtr = std::shared_ptr<OutboxShared>;

// Runs `work` in the account's file turn. The caller keeps `shared` alive until it completes.
template<typename Work>
[[nodiscard]] auto outboxOnFile(OutboxShared& shared, const OutboxAccountKey& key, Work work)
{
    return shared.fileWork.enqueue(key, std::move(work));
}
// Runs `work` in the message's turn.
template<typename Work>
[[nodiscard]] auto outboxInTurn(OutboxShared& shared, const QString& id, Work work)
{
    return shared.turns.enqueue(id, std::move(work));
}

// The permit refused the send: not a failure of the message.
bool outboxIsWithheld(const std::exception_ptr& error);
// Attempt bookkeeping shared by the drain, direct sends and sync copies.
[[nodiscard]] QCoro::Task<void> outboxTracked(OutboxSharedPtr shared, QString id,
                                             std::function<QCoro::Task<void>()> work);
[[nodiscard]] QCoro::Task<void> outboxLanding(OutboxSharedPtr shared, QString id,
                                             std::function<QCoro::Task<void>()> work);
[[nodiscard]] QCoro::Task<void> outboxAttempt(OutboxSharedPtr shared, QString id,
                                             std::function<QCoro::Task<void>()> work);
[[nodiscard]] QCoro::Task<void> outboxWaitAttempts(OutboxSharedPtr shared, QString id);
// The sync engine's cached copies of the message go (sent when landed, else deleted).
[[nodiscard]] QCoro::Task<void> outboxDropCopies(OutboxSharedPtr shared, QString id);

// Keeping (optimistic_outbox_keep.cpp).
[[nodiscard]] QCoro::Task<KeepResult> outboxKeepLateFor(OutboxSharedPtr shared, OutboxAccountKey key,
                                                        ChatMessage message, qint64 ticket, bool fromDirect);
void outboxHandOver(OutboxShared& shared, const OutboxAccountKey& key, const OutboxEntry& entry);
qsizetype outboxSlotFor(const std::vector<std::optional<Instant>>& times, const std::vector<bool>& fixed, Instant createdAt);

// Events of the outbox (optimistic_outbox_reports.cpp); never fail their caller.
void outboxReportQueuedOffline(const QString& id, int depth, const QString& roomId);
void outboxReportDiscarded(const QString& id, const QString& roomId);
void outboxReportRetried(const QString& id, qint64 retryCount, const QString& roomId);
void outboxTraceStuck(const QString& id, const QString& roomId, qint64 ageMs, qint64 attempt);

class OutboxCore : public std::enable_shared_from_this<OutboxCore>
{
public:
    OutboxCore(OutboxSharedPtr shared, QString userId, std::shared_ptr<IMessageSource> source);

    OutboxAccountKey key() const { return _shared->keyOf(_userId); }

    // --- entries and file (optimistic_outbox.cpp) ---
    [[nodiscard]] QCoro::Task<void> ready();
    [[nodiscard]] QCoro::Task<void> enqueue(ChatMessage message);
    [[nodiscard]] QCoro::Task<void> restoreAndDrain();
    void release();
    [[nodiscard]] QCoro::Task<void> clearForUser();
    // Whether the snapshot ran (false once released or forgotten). A run that
    // did not reach the disk leaves the snapshot owed and tells the chat state:
    // at the first miss, and at every miss that holds a new send.
    [[nodiscard]] QCoro::Task<bool> persist(bool holdsNewSend = false);
    [[nodiscard]] QCoro::Task<void> saveRemoval(QString id);
    OutboxSnapshot writeSnapshotNow(bool holdsNewSend = false);
    // The same, with the file written on the CPU pool: a snapshot's write and its sync to the
    // disk never hold the window's thread.
    [[nodiscard]] QCoro::Task<OutboxSnapshot> writeSnapshotOffThread(bool holdsNewSend);
    OutboxSnapshot snapshotOutcome(bool written, bool holdsNewSend);
    // The queue's file and the queue as it is written there, counted as a write; none without a file.
    std::optional<std::pair<OutboxFile, Json>> snapshotToWrite();
    bool hasEntry(const QString& id) const;
    OutboxEntry* firstWithId(const QString& id);
    int liveCount() const;
    void removeAllWithId(const QString& id);

    // --- drain (optimistic_outbox_drain.cpp) ---
    [[nodiscard]] QCoro::Task<void> drain();
    [[nodiscard]] QCoro::Task<void> attempted(QString id);
    void armWatchdog();
    void sweepStuck();

    // --- keeping (optimistic_outbox_keep.cpp) ---
    void announceKept(const std::vector<OutboxEntry>& entries);
    void insertBySlot(OutboxEntry entry);

    // --- removal (optimistic_outbox_remove.cpp) ---
    [[nodiscard]] QCoro::Task<void> remove(QString id);
    [[nodiscard]] QCoro::Task<bool> cancel(QString id);
    [[nodiscard]] QCoro::Task<void> retry(QString id);

    OutboxSharedPtr _shared;
    QString _userId;
    std::shared_ptr<IMessageSource> _source;
    std::vector<OutboxEntry> _entries;
    OutboxCallbacks _callbacks;
    bool _draining = false;
    bool _released = false;
    bool _loaded = false;
    bool _needsRewrite = false;
    bool _quarantinePending = false;
    bool _unreadable = false;
    // The last snapshot did not reach the disk; written again at the next
    // change, drain or rewrite tick, and the chat state knows until then.
    bool _snapshotOwed = false;
    TimerHandle _rewrite;
    std::shared_ptr<OutboxQueuedSnapshot> _queuedSnapshot;
    bool _wroteThisTurn = false; // a snapshot was written in this event-loop turn
    bool _ended = false;
    Completer<void> _endedDone;
    bool _loadStarted = false;
    Completer<void> _loadDone;
    std::vector<OutboxSignal> _ownRemovals;
    QHash<QString, OutboxSignal> _attemptedWaiters;
    TimerHandle _watchdog;
    QSet<QString> _stuckReported;
    std::deque<QString> _stuckOrder;

private:
    [[nodiscard]] QCoro::Task<void> load();
    void restoreNow();
    std::optional<std::vector<Json>> readRowsForLoad(const OutboxFile& file);
    [[nodiscard]] QCoro::Task<void> enqueueInTurn(ChatMessage message, qint64 ticket, bool endedAtCall);
    [[nodiscard]] QCoro::Task<void> runClearing(std::vector<OutboxEntry> memory);
    [[nodiscard]] QCoro::Task<void> drop(QString id);
    [[nodiscard]] QCoro::Task<void> asRemoval(std::function<QCoro::Task<void>()> work);
    [[nodiscard]] QCoro::Task<void> removeInTurn(QString id);
    [[nodiscard]] QCoro::Task<int> cancelCheck(QString id, std::shared_ptr<std::optional<std::vector<OutboxEntry>>> snapshot,
                                               bool waited);
    [[nodiscard]] QCoro::Task<void> retryInTurn(QString id);
    void completeWaiter(const QString& id);
    void callSent(const ChatMessage& message);
    void callFailed(const ChatMessage& message, std::exception_ptr error);
    [[nodiscard]] QCoro::Task<void> afterLanded(QString id);
    bool markStuckOnce(const QString& id);
    void snapshotFailed(bool holdsNewSend);
    void snapshotWritten();
};

// The sign-out clearing of an account's files, in its file turn: kept rows
// stay, and live plain text of `memory` and of the file becomes kept rows.
void outboxClearAccountFiles(const OutboxShared& shared, const OutboxAccountKey& key,
                             const std::vector<OutboxEntry>& memory);
std::shared_ptr<OutboxCore> outboxInUse(const OutboxShared& shared, const OutboxAccountKey& key);
// Resumes on a later turn of the event loop (at once without one).
[[nodiscard]] QCoro::Task<void> outboxNextTurn();

} // namespace tolvik::detail
