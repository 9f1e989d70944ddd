#include "database/sqlite_db.h"

#include "database/sqlite_worker.h"
#include "utils/files/private_folder.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <mutex>
#include <vector>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcSqliteDb, "tolvik.database")

// Results are handed back through the calling thread's event loop. The
// context is never deleted: a worker may still hand a result back while the
// calling thread (or the process) is ending, and a deleted receiver would be
// a use after free; a result posted then is simply never delivered.
QObject* sqliteResumeContext()
{
    thread_local QObject* context = new QObject();
    return context;
}

SqliteError sqliteErrorFromLibrary(const SQLite::Exception& error)
{
    return SqliteError(error.getErrorCode(), error.getExtendedErrorCode(), QString::fromUtf8(error.what()));
}

// Every SqliteDb alive, for shutdownAll. Never destroyed: databases owned by
// function-local statics go after any static registry would.
struct SqliteDbRegistry
{
    std::mutex mutex;
    std::vector<SqliteDb*> databases;
    // shutdownAll has run: the process is ending.
    bool ended = false;
};

SqliteDbRegistry& sqliteDbRegistry()
{
    static auto* registry = new SqliteDbRegistry();
    return *registry;
}

SqliteConnection requireOpenSqlite(SqliteSession& session)
{
    if (!session.db)
        throw SqliteError::misuse(QStringLiteral("the database is not open"));
    return SqliteConnection(*session.db, session.statements.get());
}

} // namespace

// Named, not anonymous: coroutine frames of a unity build must not hold types
// from an anonymous namespace.
namespace sqlite_db_internal {

struct CallState
{
    std::function<void(SqliteSession&)> job;
    std::exception_ptr error;
};

// Suspends the caller, runs the job on the worker, and resumes the caller on its
// own thread with the job's error, if any. A cheap handle: GCC copies awaiters
// into the coroutine frame.
struct CallAwaiter
{
    SqliteWorker* worker;
    std::shared_ptr<CallState> state;

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> caller)
    {
        QObject* context = sqliteResumeContext();
        const bool posted = worker->post([state = state, caller, context](SqliteSession* session) {
            try {
                if (!session)
                    throw SqliteError::closed();
                state->job(*session);
            } catch (const SQLite::Exception& e) {
                state->error = std::make_exception_ptr(sqliteErrorFromLibrary(e));
            } catch (...) {
                state->error = std::current_exception();
            }
            // The caller resumes while the job's captured data dies here, on
            // this thread: a large batch is not freed on the caller's time.
            QMetaObject::invokeMethod(context, [caller] { caller.resume(); }, Qt::QueuedConnection);
            state->job = nullptr;
        });
        if (!posted) {
            state->error = std::make_exception_ptr(SqliteError::closed());
            return false;
        }
        return true;
    }

    void await_resume() const
    {
        if (state->error)
            std::rethrow_exception(state->error);
    }
};

// The worker pointer is used only before the first suspension, so the caller
// may outlive the SqliteDb safely.
template<typename R>
[[nodiscard]] QCoro::Task<R> callWorker(SqliteWorker* worker, std::function<R(SqliteSession&)> fn)
{
    auto state = std::make_shared<CallState>();
    if constexpr (std::is_void_v<R>) {
        state->job = std::move(fn);
        CallAwaiter awaiter{worker, state};
        co_await awaiter;
    } else {
        auto result = std::make_shared<std::optional<R>>();
        state->job = [fn = std::move(fn), result](SqliteSession& session) { result->emplace(fn(session)); };
        CallAwaiter awaiter{worker, state};
        co_await awaiter;
        co_return std::move(**result);
    }
}

} // namespace sqlite_db_internal

namespace {

void prepareSqliteConnection(SqliteConnection& connection, bool inMemory, const QString& path, int version,
                             const SqliteOpenCallbacks& callbacks, const SqliteOpenOptions& options);

namespace {

void keepSqliteFilesPrivate(const QString& path)
{
    // Made 0600 before SQLite opens it, so no moment shows a person's data 0644; SQLite gives its
    // journal and WAL files the database's mode. Those of older builds are closed up too.
    if (!makePrivateFile(path) && QFileInfo(path).isFile())
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFileInfo(companion).isFile())
            QFile::setPermissions(companion, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

} // namespace

std::unique_ptr<SQLite::Database> openSqliteFile(const QString& path, int version, const SqliteOpenCallbacks& callbacks,
                                                 const SqliteOpenOptions& options)
{
    const bool inMemory = path == QLatin1String(":memory:");
    if (!inMemory) {
        const QString folder = QFileInfo(path).absolutePath();
        // Folders made here are 0700; one that is already there (a shared one a tool or a test
        // names) keeps its mode.
        if (!QFileInfo(folder).isDir() && !makePrivateFolder(folder))
            throw SqliteError(SQLITE_CANTOPEN, SQLITE_CANTOPEN, QStringLiteral("cannot create the folder ") + folder);
        keepSqliteFilesPrivate(path);
    }

    // Only this worker's thread ever uses the connection, so SQLite's own
    // per-call locking (taken on every bind and column read) is left out.
    auto fresh = std::make_unique<SQLite::Database>(path.toUtf8().toStdString(),
                                                    SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
                                                    options.busyTimeoutMs);
    SqliteConnection connection(*fresh);
    // Two connections making a new file WAL at once each hold a shared lock and want the
    // exclusive one; SQLite answers one of them busy at once rather than wait, so the steps,
    // each safe to repeat, run again within the busy time.
    QDeadlineTimer busyDeadline(options.busyTimeoutMs);
    for (;;) {
        try {
            prepareSqliteConnection(connection, inMemory, path, version, callbacks, options);
            return fresh;
        } catch (const SQLite::Exception& error) {
            const int primary = error.getErrorCode() & 0xff;
            if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) || busyDeadline.hasExpired())
                throw;
        } catch (const SqliteError& error) {
            if (!error.isBusy() || busyDeadline.hasExpired())
                throw;
        }
        QThread::msleep(5);
    }
}

void prepareSqliteConnection(SqliteConnection& connection, bool inMemory, const QString& path, int version,
                             const SqliteOpenCallbacks& callbacks, const SqliteOpenOptions& options)
{
    bool wal = false;
    if (!inMemory) {
        const SqlRows mode = connection.query(QStringLiteral("PRAGMA journal_mode = WAL"));
        wal = !mode.isEmpty()
            && mode.rows.first().at(0).asText().value_or(QString()).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        if (!wal)
            qCWarning(lcSqliteDb) << "WAL journal mode not available for" << path;
    }
    // A deleted row is zeroed where it stood: a signed-out account's messages, names and ids
    // stay in no free page of the file.
    if (!inMemory)
        connection.executeScript(QStringLiteral("PRAGMA secure_delete = ON"));
    connection.executeScript(options.foreignKeys ? QStringLiteral("PRAGMA foreign_keys = ON")
                                                 : QStringLiteral("PRAGMA foreign_keys = OFF"));
    // Without WAL a skipped fsync could corrupt the file, not just lose commits.
    if (options.relaxedSync && wal)
        connection.executeScript(QStringLiteral("PRAGMA synchronous = NORMAL"));

    // Reads the schema, so a damaged first page shows here, not at the first query.
    connection.query(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    connection.runInTransaction("BEGIN EXCLUSIVE", [&] {
        const int current = connection.userVersion();
        if (current == version)
            return;
        if (current == 0) {
            if (callbacks.onCreate)
                callbacks.onCreate(connection, version);
        } else if (current < version) {
            if (!callbacks.onUpgrade)
                throw SqliteError::misuse(QStringLiteral("no upgrade step from version %1 to %2").arg(current).arg(version));
            callbacks.onUpgrade(connection, current, version);
        } else {
            // Data written by a newer version may not fit this schema: refuse unless told how.
            if (!callbacks.onDowngrade)
                throw SqliteError::misuse(QStringLiteral("no downgrade step from version %1 to %2").arg(current).arg(version));
            callbacks.onDowngrade(connection, current, version);
        }
        // An integer, not outside input: PRAGMA takes no bound parameters.
        connection.executeScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
    });
}

// The file as it stands, for reading only: for a storage that takes no writes (a full disk, a
// read-only folder). Only a file already at `version` qualifies, since no step can run.
std::unique_ptr<SQLite::Database> openSqliteFileForReading(const QString& path, int version, const SqliteOpenOptions& options)
{
    std::unique_ptr<SQLite::Database> fresh;
    int refused = SQLITE_OK;
    std::exception_ptr refusal;
    try {
        fresh = std::make_unique<SQLite::Database>(path.toUtf8().toStdString(), SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX,
                                                   options.busyTimeoutMs);
        SqliteConnection(*fresh).query(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const SQLite::Exception& error) {
        refused = error.getErrorCode();
        refusal = std::current_exception();
    } catch (const SqliteError& error) {
        refused = error.resultCode();
        refusal = std::current_exception();
    }
    if (refusal) {
        if ((refused & 0xff) != SQLITE_IOERR)
            std::rethrow_exception(refusal);
        // A write-ahead file on a full disk whose shared-memory index is not there yet can't be
        // read even read-only: the index can't be made. Held alone (exclusive locking before the
        // first read), the index stays in this process's memory; the connection takes no change.
        fresh = std::make_unique<SQLite::Database>(path.toUtf8().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX,
                                                   options.busyTimeoutMs);
        SqliteConnection alone(*fresh);
        alone.executeScript(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
        alone.executeScript(QStringLiteral("PRAGMA query_only = ON"));
        alone.query(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    }
    SqliteConnection connection(*fresh);
    const int current = connection.userVersion();
    if (current != version)
        throw SqliteError(SQLITE_READONLY, SQLITE_READONLY,
                          QStringLiteral("the file is at version %1, not %2, and can't be written").arg(current).arg(version));
    return fresh;
}

bool sqliteCodeIsStorageRefusal(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_FULL || primary == SQLITE_READONLY || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN;
}

bool sqliteCodeIsDamage(int code)
{
    return (code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT;
}

// Moves a damaged file aside as "<path>.corrupt", its journal files with it
// ("<path>.corrupt-wal"...), replacing what an earlier damage left there. The
// companions go first: a stale write-ahead log beside a new file would be
// replayed into it. False when something could not be moved.
bool setAsideDamagedSqliteFile(const QString& path)
{
    const QString aside = path + QStringLiteral(".corrupt");
    bool moved = true;
    for (const char* suffix : {"-wal", "-shm", "-journal", ""}) {
        const QString from = path + QLatin1String(suffix);
        const QString to = aside + QLatin1String(suffix);
        if (QFile::exists(to) && !QFile::remove(to))
            moved = false;
        if (QFile::exists(from) && !QFile::rename(from, to) && !QFile::remove(from))
            moved = false;
    }
    return moved;
}

// A file that does not start as an SQLite file does (an empty one is a new
// database). Found before SQLite opens it, its journal files are still as they were.
bool sqliteFileIsForeign(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    static constexpr char kHeader[] = "SQLite format 3";
    return file.read(sizeof kHeader) != QByteArray(kHeader, sizeof kHeader);
}

// A storage that refused the read-write open: the file opens for reading when it can, so what
// it holds still shows; its writes then fail as refused. False when that failed too.
bool openSqliteForReading(SqliteSession& session, const QString& path, int version, const SqliteOpenOptions& options,
                          const QString& reason)
{
    if (!QFileInfo::exists(path))
        return false;
    try {
        session.open(openSqliteFileForReading(path, version, options));
    } catch (const std::exception& error) {
        qCWarning(lcSqliteDb).noquote() << "database" << path << "can't be written (" << reason
                                        << ") nor read:" << error.what();
        return false;
    }
    session.readOnly = true;
    qCWarning(lcSqliteDb).noquote() << "database" << path << "can't be written (" << reason << "): opened read-only";
    return true;
}

void openSqliteDatabase(SqliteSession& session, const QString& path, int version,
                        const SqliteOpenCallbacks& callbacks, const SqliteOpenOptions& options)
{
    if (session.db)
        throw SqliteError::misuse(QStringLiteral("the database is already open"));
    if (version < 1)
        throw SqliteError::misuse(QStringLiteral("the schema version must be at least 1"));
    if (path.isEmpty())
        throw SqliteError::misuse(QStringLiteral("no database path"));
    int damage = SQLITE_OK;
    QString reason;
    try {
        if (path != QLatin1String(":memory:") && sqliteFileIsForeign(path))
            throw SqliteError(SQLITE_NOTADB, SQLITE_NOTADB, QStringLiteral("file is not a database"));
        session.open(openSqliteFile(path, version, callbacks, options));
        session.readOnly = false;
        return;
    } catch (const SQLite::Exception& error) {
        if (path != QLatin1String(":memory:") && sqliteCodeIsStorageRefusal(error.getErrorCode())
            && openSqliteForReading(session, path, version, options, QString::fromUtf8(error.what())))
            return;
        if (!sqliteCodeIsDamage(error.getErrorCode()) || path == QLatin1String(":memory:"))
            throw;
        damage = error.getErrorCode();
        reason = QString::fromUtf8(error.what());
    } catch (const SqliteError& error) {
        if (path != QLatin1String(":memory:") && sqliteCodeIsStorageRefusal(error.resultCode())
            && openSqliteForReading(session, path, version, options, error.message()))
            return;
        if (!sqliteCodeIsDamage(error.resultCode()) || path == QLatin1String(":memory:"))
            throw;
        damage = error.resultCode();
        reason = error.message();
    }
    // A damaged file would fail every start the same way: it is kept aside for a
    // look and the database starts over empty. Other files are not touched.
    if (!setAsideDamagedSqliteFile(path))
        throw SqliteError(damage, damage, reason + QStringLiteral(" (could not set the file aside)"));
    qCWarning(lcSqliteDb).noquote() << "damaged database" << path << "(" << reason << ") set aside as"
                                    << path + QStringLiteral(".corrupt") << "and made again";
    session.open(openSqliteFile(path, version, callbacks, options));
}

} // namespace

SqliteDb::SqliteDb()
    : _worker(new SqliteWorker())
{
    _worker->start();
    SqliteDbRegistry& registry = sqliteDbRegistry();
    std::lock_guard lock(registry.mutex);
    registry.databases.push_back(this);
    // Made while the process ends (a teardown that makes a holder anew): it refuses every call
    // at once, so no worker is still opening a file while the process's statics go.
    if (registry.ended)
        _worker->stop(QDeadlineTimer(0));
}

SqliteDb::~SqliteDb()
{
    {
        SqliteDbRegistry& registry = sqliteDbRegistry();
        std::lock_guard lock(registry.mutex);
        std::erase(registry.databases, this);
    }
    _worker->stop();
    if (_worker->wait(QDeadlineTimer(_shutdownWaitMs))) {
        delete _worker;
        return;
    }
    // Still busy: never block the caller forever. The worker finishes its
    // queue and closes the file on its own; its thread object goes afterwards.
    qCWarning(lcSqliteDb) << "database work still running after" << _shutdownWaitMs
                                << "ms; letting it finish in the background";
    QObject::connect(_worker, &QThread::finished, _worker, &QObject::deleteLater);
    if (_worker->isFinished())
        _worker->deleteLater();
}

void SqliteDb::beginShutdown(QDeadlineTimer deadline)
{
    _worker->stop(deadline);
}

bool SqliteDb::waitForShutdown(QDeadlineTimer deadline)
{
    if (_worker->wait(deadline))
        return true;
    // Out of time: queued calls are refused by now; cut the running one's SQL
    // short, again between its statements, until it ends or the grace is over.
    const QDeadlineTimer grace(kInterruptGraceMs);
    do {
        _worker->interrupt();
        if (_worker->wait(QDeadlineTimer(10)))
            return true;
    } while (!grace.hasExpired());
    qCWarning(lcSqliteDb) << "database work still running at shutdown";
    return false;
}

bool SqliteDb::shutdownAll(QDeadlineTimer deadline)
{
    SqliteDbRegistry& registry = sqliteDbRegistry();
    // Held throughout: no database goes away while it is being shut down.
    // Jobs never make or destroy databases, so the workers never wait on it.
    std::lock_guard lock(registry.mutex);
    registry.ended = true;
    for (SqliteDb* db : registry.databases)
        db->beginShutdown(deadline);
    bool ended = true;
    for (SqliteDb* db : registry.databases)
        ended = db->waitForShutdown(deadline) && ended;
    return ended;
}

QCoro::Task<void> SqliteDb::open(QString path, int version, SqliteOpenCallbacks callbacks, SqliteOpenOptions options)
{
    return sqlite_db_internal::callWorker<void>(
        _worker, [path, version, callbacks, options, readOnly = _readOnly](SqliteSession& session) {
            openSqliteDatabase(session, path, version, callbacks, options);
            readOnly->store(session.readOnly);
        });
}

QCoro::Task<void> SqliteDb::close()
{
    // The process's end closes every database (shutdownAll): an owner closing its own afterwards
    // finds it closed, which is what it asked for.
    auto closing = sqlite_db_internal::callWorker<void>(_worker, [](SqliteSession& session) { session.close(); });
    try {
        co_await std::move(closing);
    } catch (const SqliteError& error) {
        if (!error.isClosed())
            throw;
    }
}

QCoro::Task<SqlExecResult> SqliteDb::execute(QString sql, QList<SqlValue> params)
{
    return sqlite_db_internal::callWorker<SqlExecResult>(_worker, [sql, params](SqliteSession& session) {
        SqliteConnection connection = requireOpenSqlite(session);
        return connection.execute(sql, params);
    });
}

QCoro::Task<SqlRows> SqliteDb::query(QString sql, QList<SqlValue> params)
{
    return sqlite_db_internal::callWorker<SqlRows>(_worker, [sql, params](SqliteSession& session) {
        SqliteConnection connection = requireOpenSqlite(session);
        return connection.query(sql, params);
    });
}

QCoro::Task<void> SqliteDb::forgetDeleted()
{
    co_await query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

namespace {

// The statements in one transaction; `forgetting` then empties the write-ahead log, so what they
// deleted leaves no copy there.
QCoro::Task<QList<SqlExecResult>> sqliteBatch(SqliteWorker* worker, QList<SqlStatement> statements, bool forgetting)
{
    return sqlite_db_internal::callWorker<QList<SqlExecResult>>(worker, [statements, forgetting](SqliteSession& session) {
        SqliteConnection connection = requireOpenSqlite(session);
        QList<SqlExecResult> results;
        connection.runInTransaction("BEGIN IMMEDIATE", [&] {
            for (const SqlStatement& statement : statements)
                results.append(connection.execute(statement.sql, statement.params));
        });
        if (forgetting)
            connection.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        return results;
    });
}

} // namespace

QCoro::Task<QList<SqlExecResult>> SqliteDb::batchForgetting(QList<SqlStatement> statements)
{
    return sqliteBatch(_worker, std::move(statements), true);
}

QCoro::Task<QList<SqlExecResult>> SqliteDb::batch(QList<SqlStatement> statements)
{
    return sqliteBatch(_worker, std::move(statements), false);
}

QCoro::Task<void> SqliteDb::runTransaction(std::function<void(SqliteConnection&)> body, const char* begin)
{
    return sqlite_db_internal::callWorker<void>(_worker, [body = std::move(body), begin](SqliteSession& session) {
        SqliteConnection connection = requireOpenSqlite(session);
        connection.runInTransaction(begin, [&] { body(connection); });
    });
}

} // namespace tolvik
