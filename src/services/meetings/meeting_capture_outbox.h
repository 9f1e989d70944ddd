#pragma once

#include "models/meeting_capture/pending_capture.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace tolvik {

class Preferences;
class Scheduler;
class SqliteDb;

// This device's capture outbox: every recording not yet finished on the backend, in queue order.
// The one owner of that list: it holds it in memory and every change replaces or removes whole
// records by recording id. Each record is one row of its own SQLite file (keyed by recording id,
// with its queue position and its JSON form), so a change writes only the rows it touched, on the
// database's worker, in the order the changes were made. A failed write keeps the change pending,
// is told (writeFailed, problem, flush) and is tried again after kWriteRetryMs.
//
// Earlier versions kept the whole list as one JSON array under the preference
// "meeting_capture_outbox_v1"; opening moves such a list into rows once (in one transaction, rows
// already there win, so a second move after a crash adds no duplicates) and then removes the
// preference. A list that cannot be read or moved is left where it is and made the problem.
//
// Recording folders are "<root>/<recordingId>"; nothing outside such a folder is ever deleted.
class MeetingCaptureOutbox final : public QObject
{
    Q_OBJECT

public:
    static inline const QString kKey = QStringLiteral("meeting_capture_outbox_v1");
    static inline const QString kDatabaseFileName = QStringLiteral("meeting_capture_outbox.db");
    static constexpr int kDatabaseVersion = 1;
    static constexpr qint64 kWriteRetryMs = 30'000;

    // `recordingsRoot` is "<AppDataLocation>/MeetingRecordings"; the rows live beside it in
    // kDatabaseFileName. The stored list loads on the database's worker: see ready().
    MeetingCaptureOutbox(Preferences& prefs, QString recordingsRoot, Scheduler& scheduler, QObject* parent = nullptr);
    ~MeetingCaptureOutbox() override;

    // "<AppDataLocation>/MeetingRecordings" of this user.
    static QString defaultRecordingsRoot();
    const QString& recordingsRoot() const { return _root; }
    const QString& databaseFile() const { return _databaseFile; }

    // Completes once the stored list is in memory (at once after that). It never fails: a store
    // that could not be opened leaves the list to this run's changes and says so in problem().
    // Changes made before it are kept and win over the stored rows of the same recordings.
    [[nodiscard]] QCoro::Task<void> ready();
    bool isReady() const { return _ready; }
    // Completes once every change made so far is written; throws the failure of a write that
    // failed (the change stays pending and is tried again).
    [[nodiscard]] QCoro::Task<void> flush();
    // What the person should hear about the store (it cannot be written, or the earlier list could
    // not be moved); none while all is well.
    const std::optional<QString>& problem() const { return _problem; }

    // The whole list; the captures of one account (those without an owner too, which it claims
    // when it stores them).
    const QList<PendingCapture>& load() const { return _list; }
    QList<PendingCapture> loadFor(const QString& userId) const;
    std::optional<PendingCapture> find(const QString& recordingId) const;

    // Replaces the entry of that recording in place, else appends it.
    void put(const PendingCapture& capture);
    // Drops the entry and deletes its recording folder (see folderOf); false when it was not there.
    bool remove(const QString& recordingId);

    // The folder of a recording, made with its parents; none for an id that is not a safe file name.
    std::optional<QString> folderFor(const QString& recordingId) const;
    // The folder the capture's files must live in: "<root>/<recordingId>" when the id is safe and
    // its mic file lies inside that folder (links resolved); none otherwise.
    std::optional<QString> folderOf(const PendingCapture& capture) const;

Q_SIGNALS:
    void changed();
    void readied();
    // A write of the rows failed; the changes stay pending.
    void writeFailed();
    void problemChanged();
    // A write pass ended (well or not): flush() waits on it.
    void writesSettled();

private:
    // A row to write: the record, or none to delete it.
    using PendingRow = std::optional<PendingCapture>;

    [[nodiscard]] QCoro::Task<void> _open();
    [[nodiscard]] QCoro::Task<void> _writeRows();
    void _markUnwritten(const QString& recordingId, PendingRow row);
    void _startWrites();
    void _armRetry();
    void _markReady();
    void _setProblem(std::optional<QString> problem);

    Preferences& _prefs;
    QString _root;
    QString _databaseFile;
    Scheduler& _scheduler;
    std::unique_ptr<SqliteDb> _db;
    QList<PendingCapture> _list;
    // Queue positions by recording id; a new record goes after every other.
    QHash<QString, qint64> _positions;
    qint64 _nextPosition = 0;
    // Changes not yet written, latest per recording.
    QHash<QString, PendingRow> _unwritten;
    bool _ready = false;
    bool _opening = false;
    bool _writing = false;
    bool _retryArmed = false;
    std::exception_ptr _writeError;
    std::optional<QString> _problem;
    // Why the earlier list was left in the preferences; kept apart from write failures, which a
    // later good write clears.
    std::optional<QString> _migrationProblem;
};

} // namespace tolvik
