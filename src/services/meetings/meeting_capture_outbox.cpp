#include "services/meetings/meeting_capture_outbox.h"

#include "database/sqlite_db.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/files/private_folder.h"
#include "utils/logging/logging.h"
#include "utils/paths/file_guards.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <qcoro/qcorosignal.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>

#include <stdexcept>
#include <utility>
#include <vector>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcCaptureOutbox, "tolvik.meetings.capture_outbox")

const QString kCaptureOutboxSchema = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS captures ("
    " recording_id TEXT PRIMARY KEY NOT NULL,"
    " position INTEGER NOT NULL,"
    " entry TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS captures_by_position ON captures(position);");

const QString kCaptureOutboxUpsert = QStringLiteral(
    "INSERT INTO captures (recording_id, position, entry) VALUES (?, ?, ?) "
    "ON CONFLICT(recording_id) DO UPDATE SET position = excluded.position, entry = excluded.entry");

// What the move of the earlier single-value list did.
struct CaptureOutboxMove
{
    bool unreadable = false;
    int moved = 0;
    int dropped = 0;
};

// One stored row as read on the database's worker.
struct CaptureOutboxRow
{
    QString recordingId;
    qint64 position = 0;
    std::optional<PendingCapture> capture; // none: the row does not read as a capture
};

// One row to write: the record, or none to delete it.
struct CaptureOutboxWrite
{
    QString recordingId;
    qint64 position = 0;
    std::optional<PendingCapture> capture;
};

// Runs inside the move's transaction: every readable entry of the earlier list becomes a row after
// the rows already there, in the list's order. A recording that already has a row keeps it (it is
// at least as new), so running the move twice adds nothing.
CaptureOutboxMove captureOutboxMoveList(SqliteConnection& c, const std::optional<QString>& text)
{
    CaptureOutboxMove outcome;
    if (!text) {
        outcome.unreadable = true;
        return outcome;
    }
    if (text->isEmpty())
        return outcome;
    const Json stored = Json::parse(text->toStdString(), nullptr, false);
    if (!stored.is_array()) {
        outcome.unreadable = true;
        return outcome;
    }
    const SqlRows last = c.query(QStringLiteral("SELECT COALESCE(MAX(position) + 1, 0) FROM captures"));
    qint64 position = last.isEmpty() ? 0 : last.rows.first().at(0).asInt64().value_or(0);
    SqliteStatement insert = c.prepare(QStringLiteral("INSERT INTO captures (recording_id, position, entry) "
                                                      "VALUES (?, ?, ?) ON CONFLICT(recording_id) DO NOTHING"));
    for (const Json& entry : stored) {
        const std::optional<PendingCapture> capture = PendingCapture::fromJson(entry);
        if (!capture) {
            ++outcome.dropped;
            continue;
        }
        const std::string id = capture->recordingId.toStdString();
        const std::string form = entry.dump();
        insert.bindText(1, id);
        insert.bindInt64(2, position++);
        insert.bindText(3, form);
        outcome.moved += insert.run().rowsChanged > 0 ? 1 : 0;
        insert.reset();
    }
    return outcome;
}

std::vector<CaptureOutboxRow> captureOutboxReadRows(SqliteConnection& c)
{
    std::vector<CaptureOutboxRow> rows;
    SqliteStatement select =
        c.prepare(QStringLiteral("SELECT recording_id, position, entry FROM captures ORDER BY position, recording_id"));
    while (select.step()) {
        CaptureOutboxRow row;
        const std::string_view id = select.columnText(0);
        row.recordingId = QString::fromUtf8(id.data(), qsizetype(id.size()));
        row.position = select.columnInt64(1);
        const std::string_view text = select.columnText(2);
        const Json entry = Json::parse(text.begin(), text.end(), nullptr, false);
        if (!entry.is_discarded())
            row.capture = PendingCapture::fromJson(entry);
        // A row whose record names another recording is not this row's record.
        if (row.capture && row.capture->recordingId != row.recordingId)
            row.capture.reset();
        rows.push_back(std::move(row));
    }
    return rows;
}

void captureOutboxWriteRows(SqliteConnection& c, const QList<CaptureOutboxWrite>& writes)
{
    SqliteStatement upsert = c.prepare(kCaptureOutboxUpsert);
    SqliteStatement erase = c.prepare(QStringLiteral("DELETE FROM captures WHERE recording_id = ?"));
    for (const CaptureOutboxWrite& write : writes) {
        const std::string id = write.recordingId.toStdString();
        if (!write.capture) {
            erase.bindText(1, id);
            erase.run();
            erase.reset();
            continue;
        }
        const std::string form = write.capture->toJson().dump();
        upsert.bindText(1, id);
        upsert.bindInt64(2, write.position);
        upsert.bindText(3, form);
        upsert.run();
        upsert.reset();
    }
}

QString captureOutboxWriteProblem(const std::exception_ptr& error)
{
    return durableWriteFailureText(error)
           + QStringLiteral(" Tolvik keeps trying; until then recordings waiting to upload may be lost when it quits.");
}

// The path with links resolved as far as it exists (a missing file keeps its own name).
QString captureOutboxResolved(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = info.absoluteDir().canonicalPath();
    // Nothing of it is left to follow: its written form.
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + QLatin1Char('/') + info.fileName();
}

} // namespace

MeetingCaptureOutbox::MeetingCaptureOutbox(Preferences& prefs, QString recordingsRoot, Scheduler& scheduler,
                                           QObject* parent)
    : QObject(parent)
    , _prefs(prefs)
    , _root(std::move(recordingsRoot))
    , _scheduler(scheduler)
{
    makePrivateFolder(_root);
    _databaseFile = QFileInfo(_root).absolutePath() + QLatin1Char('/') + kDatabaseFileName;
    spawn(_open(), "meeting capture outbox open");
}

MeetingCaptureOutbox::~MeetingCaptureOutbox()
{
    // Changes still waiting go as one last write, after any write under way; the database
    // finishes both before it closes.
    if (_db && !_unwritten.isEmpty()) {
        QList<CaptureOutboxWrite> writes;
        for (auto it = _unwritten.cbegin(); it != _unwritten.cend(); ++it)
            writes.append(CaptureOutboxWrite{it.key(), _positions.value(it.key()), it.value()});
        spawn(_db->transaction([writes](SqliteConnection& c) { captureOutboxWriteRows(c, writes); }),
              "meeting capture outbox last write");
    }
}

QString MeetingCaptureOutbox::defaultRecordingsRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/MeetingRecordings");
}

QCoro::Task<void> MeetingCaptureOutbox::_open()
{
    if (_opening || _db)
        co_return;
    _opening = true;
    const QPointer<MeetingCaptureOutbox> self(this);
    auto db = std::make_unique<SqliteDb>();
    std::exception_ptr openError;
    try {
        SqliteOpenCallbacks callbacks;
        callbacks.onCreate = [](SqliteConnection& c, int) { c.executeScript(kCaptureOutboxSchema); };
        callbacks.onUpgrade = [](SqliteConnection& c, int, int) { c.executeScript(kCaptureOutboxSchema); };
        // As the chat send queues: a crash of the app loses no commit, and a write does not wait
        // for the disk to sync (a power cut may lose the last ones, never the file).
        SqliteOpenOptions options;
        options.relaxedSync = true;
        co_await db->open(_databaseFile, kDatabaseVersion, std::move(callbacks), options);
    } catch (...) {
        openError = std::current_exception();
    }
    if (!self)
        co_return;
    if (openError) {
        qCWarning(lcCaptureOutbox) << "could not open the capture outbox:" << exceptionText(openError);
        _opening = false;
        _writeError = openError;
        _setProblem(captureOutboxWriteProblem(openError));
        _armRetry();
        _markReady();
        Q_EMIT writesSettled();
        co_return;
    }
    _db = std::move(db);

    // The earlier list, once: rows first, then the preference goes. A crash in between moves it
    // again at the next start, which adds nothing.
    if (_prefs.contains(kKey)) {
        const std::optional<QString> text = _prefs.getString(kKey);
        CaptureOutboxMove outcome;
        std::exception_ptr moveError;
        try {
            auto job = [text](SqliteConnection& c) { return captureOutboxMoveList(c, text); };
            outcome = co_await _db->transaction(std::move(job));
        } catch (...) {
            moveError = std::current_exception();
        }
        if (!self)
            co_return;
        if (moveError) {
            qCWarning(lcCaptureOutbox) << "could not move the earlier capture list:" << exceptionText(moveError);
            _migrationProblem = durableWriteFailureText(moveError)
                                + QStringLiteral(" Recordings waiting to upload are kept as they were; Tolvik moves "
                                                 "them the next time it starts.");
        } else if (outcome.unreadable) {
            qCWarning(lcCaptureOutbox) << "the earlier capture list does not read; it is left in the preferences";
            _migrationProblem = QStringLiteral("The list of recordings waiting to upload could not be read. It is "
                                               "kept as it was, and nothing in it is sent.");
        } else {
            if (outcome.dropped > 0)
                qCWarning(lcCaptureOutbox) << "the earlier capture list held" << outcome.dropped << "unreadable entries";
            qCInfo(lcCaptureOutbox) << "moved" << outcome.moved << "captures into rows";
            _migrationProblem.reset();
            _prefs.remove(kKey);
            if (!_prefs.flush())
                qCWarning(lcCaptureOutbox) << "the earlier capture list stays in the preferences until they are written";
        }
    }

    std::vector<CaptureOutboxRow> rows;
    std::exception_ptr readError;
    try {
        rows = co_await _db->read([](SqliteConnection& c) { return captureOutboxReadRows(c); });
    } catch (...) {
        readError = std::current_exception();
    }
    if (!self)
        co_return;
    if (readError) {
        // The rows stay on disk for the next start; this run goes on with its own changes.
        qCWarning(lcCaptureOutbox) << "could not read the capture outbox:" << exceptionText(readError);
        _migrationProblem = QStringLiteral("Recordings waiting to upload could not be read. They stay on this "
                                           "device and are tried again the next time Tolvik starts.");
    }

    // Changes made meanwhile win over the stored rows of their recordings.
    QList<PendingCapture> merged;
    QHash<QString, qint64> positions;
    qint64 next = 0;
    bool dropped = false;
    for (CaptureOutboxRow& row : rows) {
        next = std::max(next, row.position + 1);
        if (const auto mine = _unwritten.constFind(row.recordingId); mine != _unwritten.cend()) {
            if (!mine.value())
                continue;
            merged.append(*mine.value());
            positions.insert(row.recordingId, row.position);
            continue;
        }
        if (!row.capture) {
            qCWarning(lcCaptureOutbox) << "dropping an unreadable capture row";
            _unwritten.insert(row.recordingId, std::nullopt);
            dropped = true;
            continue;
        }
        if (!folderOf(*row.capture)) {
            // Never ours to upload or delete: a file outside its recording folder.
            qCWarning(lcCaptureOutbox) << "dropping capture" << row.recordingId
                                       << "whose files lie outside its recording folder";
            _unwritten.insert(row.recordingId, std::nullopt);
            dropped = true;
            continue;
        }
        merged.append(std::move(*row.capture));
        positions.insert(row.recordingId, row.position);
    }
    for (const PendingCapture& capture : std::as_const(_list)) {
        if (positions.contains(capture.recordingId))
            continue;
        merged.append(capture);
        positions.insert(capture.recordingId, next++);
    }
    const bool grew = merged.size() != _list.size() || dropped;
    _list = std::move(merged);
    _positions = std::move(positions);
    _nextPosition = next;
    _opening = false;
    _writeError = nullptr;
    _setProblem(_migrationProblem);
    _markReady();
    if (grew)
        Q_EMIT changed();
    _startWrites();
    if (!_writing)
        Q_EMIT writesSettled();
}

QCoro::Task<void> MeetingCaptureOutbox::ready()
{
    if (_ready)
        co_return;
    co_await qCoro(this, &MeetingCaptureOutbox::readied);
}

QCoro::Task<void> MeetingCaptureOutbox::flush()
{
    const QPointer<MeetingCaptureOutbox> self(this);
    while (true) {
        if (_ready && !_opening && !_writing) {
            if (_unwritten.isEmpty())
                co_return;
            if (_writeError)
                std::rethrow_exception(_writeError);
        }
        co_await qCoro(this, &MeetingCaptureOutbox::writesSettled);
        if (!self)
            throw std::runtime_error("the capture outbox closed before its writes were done");
    }
}

QList<PendingCapture> MeetingCaptureOutbox::loadFor(const QString& userId) const
{
    QList<PendingCapture> own;
    for (const PendingCapture& capture : _list) {
        if (capture.userId.isEmpty() || capture.userId == userId)
            own.append(capture);
    }
    return own;
}

std::optional<PendingCapture> MeetingCaptureOutbox::find(const QString& recordingId) const
{
    for (const PendingCapture& capture : _list) {
        if (capture.recordingId == recordingId)
            return capture;
    }
    return std::nullopt;
}

void MeetingCaptureOutbox::put(const PendingCapture& capture)
{
    bool replaced = false;
    for (PendingCapture& entry : _list) {
        if (entry.recordingId == capture.recordingId) {
            entry = capture;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        _list.append(capture);
        _positions.insert(capture.recordingId, _nextPosition++);
    }
    _markUnwritten(capture.recordingId, capture);
    Q_EMIT changed();
}

bool MeetingCaptureOutbox::remove(const QString& recordingId)
{
    QList<PendingCapture> removed;
    for (qsizetype i = _list.size() - 1; i >= 0; --i) {
        if (_list[i].recordingId == recordingId)
            removed.append(_list.takeAt(i));
    }
    if (removed.isEmpty())
        return false;
    _positions.remove(recordingId);
    _markUnwritten(recordingId, std::nullopt);
    Q_EMIT changed();
    for (const PendingCapture& capture : removed) {
        const std::optional<QString> folder = folderOf(capture);
        if (!folder) {
            qCWarning(lcCaptureOutbox) << "not deleting the files of" << recordingId << ": outside its recording folder";
            continue;
        }
        if (QFileInfo::exists(*folder) && !removeInside(*folder, {_root}))
            qCWarning(lcCaptureOutbox) << "could not delete the recording folder of" << recordingId;
    }
    return true;
}

std::optional<QString> MeetingCaptureOutbox::folderFor(const QString& recordingId) const
{
    if (!isSafeFileName(recordingId)) {
        qCWarning(lcCaptureOutbox) << "refusing a recording id that is not a folder name";
        return std::nullopt;
    }
    const QString folder = _root + QLatin1Char('/') + recordingId;
    if (!makePrivateFolder(folder))
        qCWarning(lcCaptureOutbox) << "could not make the recording folder of" << recordingId;
    return folder;
}

std::optional<QString> MeetingCaptureOutbox::folderOf(const PendingCapture& capture) const
{
    if (!isSafeFileName(capture.recordingId))
        return std::nullopt;
    const QString root = captureOutboxResolved(_root);
    if (root.isEmpty())
        return std::nullopt;
    const QString folder = root + QLatin1Char('/') + capture.recordingId;
    const QString mic = captureOutboxResolved(capture.micPath);
    const QString resolvedFolder = QFileInfo::exists(folder) ? captureOutboxResolved(folder) : folder;
    // The folder itself must not be a link out of the root either.
    if (resolvedFolder != folder || !mic.startsWith(folder + QLatin1Char('/')))
        return std::nullopt;
    return folder;
}

void MeetingCaptureOutbox::_markUnwritten(const QString& recordingId, PendingRow row)
{
    _unwritten.insert(recordingId, std::move(row));
    _startWrites();
}

void MeetingCaptureOutbox::_startWrites()
{
    if (!_ready || _opening || !_db || _writing || _unwritten.isEmpty())
        return;
    spawn(_writeRows(), "meeting capture outbox write");
}

QCoro::Task<void> MeetingCaptureOutbox::_writeRows()
{
    _writing = true;
    const QPointer<MeetingCaptureOutbox> self(this);
    while (!_unwritten.isEmpty()) {
        QHash<QString, PendingRow> batch;
        batch.swap(_unwritten);
        QList<CaptureOutboxWrite> writes;
        writes.reserve(batch.size());
        for (auto it = batch.cbegin(); it != batch.cend(); ++it)
            writes.append(CaptureOutboxWrite{it.key(), _positions.value(it.key()), it.value()});
        std::exception_ptr error;
        try {
            auto job = [writes = std::move(writes)](SqliteConnection& c) { captureOutboxWriteRows(c, writes); };
            co_await _db->transaction(std::move(job));
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        if (error) {
            // What no later change replaced is written at the next try.
            for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
                if (!_unwritten.contains(it.key()))
                    _unwritten.insert(it.key(), it.value());
            }
            qCWarning(lcCaptureOutbox) << "a write of the capture outbox failed; trying again:"
                                       << exceptionText(error);
            _writing = false;
            _writeError = error;
            _setProblem(captureOutboxWriteProblem(error));
            Q_EMIT writeFailed();
            _armRetry();
            Q_EMIT writesSettled();
            co_return;
        }
    }
    _writing = false;
    _writeError = nullptr;
    _setProblem(_migrationProblem);
    Q_EMIT writesSettled();
}

void MeetingCaptureOutbox::_armRetry()
{
    if (_retryArmed)
        return;
    _retryArmed = true;
    _scheduler.singleShot(kWriteRetryMs, [self = QPointer<MeetingCaptureOutbox>(this)] {
        if (!self)
            return;
        self->_retryArmed = false;
        if (!self->_db)
            spawn(self->_open(), "meeting capture outbox open");
        else
            self->_startWrites();
    });
}

void MeetingCaptureOutbox::_markReady()
{
    if (std::exchange(_ready, true))
        return;
    Q_EMIT readied();
}

void MeetingCaptureOutbox::_setProblem(std::optional<QString> problem)
{
    if (_problem == problem)
        return;
    _problem = std::move(problem);
    Q_EMIT problemChanged();
}

} // namespace tolvik
