#pragma once

#include "database/sql_rows.h"
#include "database/sql_value.h"
#include "database/sqlite_connection.h"
#include "database/sqlite_error.h"

#include <qcoro/qcorotask.h>

#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tolvik {

class SqliteWorker;

// Schema steps run by SqliteDb::open, on the worker thread, inside the one
// exclusive transaction that also writes the new version.
struct SqliteOpenCallbacks
{
    // A new database (user_version 0).
    std::function<void(SqliteConnection&, int version)> onCreate;
    std::function<void(SqliteConnection&, int from, int to)> onUpgrade;
    // Without it, opening a file written by a newer version is refused.
    std::function<void(SqliteConnection&, int from, int to)> onDowngrade;
};

struct SqliteOpenOptions
{
    int busyTimeoutMs = 5000;
    bool foreignKeys = true;
    // WAL with synchronous=NORMAL (only when WAL is on): commits skip the
    // fsync, checkpoints keep it. A crash of the app loses nothing; a power cut
    // may lose the last commits, never the file.
    bool relaxedSync = false;
};

namespace detail {
template<typename R>
[[nodiscard]]
QCoro::Task<R> takeSqliteTransactionResult(QCoro::Task<void> done, std::shared_ptr<std::optional<R>> result)
{
    co_await done;
    co_return std::move(**result);
}
} // namespace detail

// One SQLite database file: one connection on its own worker thread, running
// calls one at a time in the order they were made. Every call returns a task
// that resumes on the calling thread (which needs a running event loop).
// Values are always bound, never spliced into SQL. Errors are SqliteError;
// an exception thrown by a callback reaches the caller unchanged.
// Destroying it lets queued calls finish, then closes the file; it waits at most
// shutdownWaitMs() for that and otherwise lets the worker finish on its own.
// The process ends every database in order before it exits (shutdownAll), so no
// work runs while the objects it reports to are being torn down.
class SqliteDb
{
public:
    static constexpr int kDefaultShutdownWaitMs = 5000;
    // After a shutdown's time ran out: how long the running call gets to stop
    // once its SQL has been interrupted.
    static constexpr int kInterruptGraceMs = 1000;

    SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    ~SqliteDb();

    // Opens (creating the file and its folders as needed), turns on WAL and the
    // busy timeout, then brings the schema to `version` (>= 1): reads
    // user_version and runs onCreate, onUpgrade or onDowngrade inside one
    // exclusive transaction that ends by writing the new version. A failing step
    // rolls everything back, leaves the file at its old version and the
    // database closed.
    [[nodiscard]] QCoro::Task<void> open(QString path, int version, SqliteOpenCallbacks callbacks = {},
                                         SqliteOpenOptions options = {});
    [[nodiscard]] QCoro::Task<void> close();
    // The last open found the storage refusing writes (a full disk, a read-only folder) and opened
    // the file as it stands for reading: queries answer, writes fail as refused
    // (SqliteError::isStorageRefusal). Reopen to write again.
    bool isReadOnly() const { return _readOnly->load(); }

    // One statement, `?` placeholders bound from params.
    [[nodiscard]] QCoro::Task<SqlExecResult> execute(QString sql, QList<SqlValue> params = {});
    [[nodiscard]] QCoro::Task<SqlRows> query(QString sql, QList<SqlValue> params = {});
    // The statements in one transaction: all of them or none.
    [[nodiscard]] QCoro::Task<QList<SqlExecResult>> batch(QList<SqlStatement> statements);
    // Moves everything the write-ahead log holds into the file and empties the log, so rows
    // deleted before (zeroed in place: every file is opened with secure_delete) leave no copy in
    // it. After a clear of an account's rows. Does nothing for a file in memory.
    [[nodiscard]] QCoro::Task<void> forgetDeleted();
    // batch(), then forgetDeleted() in the same turn of the worker: for a clear.
    [[nodiscard]] QCoro::Task<QList<SqlExecResult>> batchForgetting(QList<SqlStatement> statements);

    // Runs fn(SqliteConnection&) on the worker inside one transaction, rolled back
    // when fn throws, and answers fn's result. fn must not touch objects of the
    // calling thread.
    template<typename Fn>
    [[nodiscard]] QCoro::Task<std::invoke_result_t<Fn&, SqliteConnection&>> transaction(Fn fn)
    {
        return runBody(std::move(fn), "BEGIN IMMEDIATE");
    }

    // Runs fn(SqliteConnection&) on the worker inside one deferred transaction:
    // its reads see one state of the file. For bodies that only read.
    template<typename Fn>
    [[nodiscard]] QCoro::Task<std::invoke_result_t<Fn&, SqliteConnection&>> read(Fn fn)
    {
        return runBody(std::move(fn), "BEGIN");
    }

    int shutdownWaitMs() const { return _shutdownWaitMs; }
    void setShutdownWaitMs(int ms) { _shutdownWaitMs = ms; }

    // An orderly end. From now on calls are refused (SqliteError::isClosed);
    // queued calls run while `deadline` allows, those still waiting then are
    // refused; the running call finishes; then the file closes and the worker
    // thread ends. Returns at once; callers hear back on their event loops.
    void beginShutdown(QDeadlineTimer deadline);
    // Waits for the worker to end. Past the deadline the running call's SQL is
    // interrupted (it fails, its transaction rolls back) and it gets
    // kInterruptGraceMs more. Answers whether the worker ended.
    bool waitForShutdown(QDeadlineTimer deadline);
    bool shutdown(QDeadlineTimer deadline)
    {
        beginShutdown(deadline);
        return waitForShutdown(deadline);
    }
    // Shuts down every SqliteDb of the process under one deadline: the app
    // calls it when it is about to quit, the test programs before they exit.
    static bool shutdownAll(QDeadlineTimer deadline = QDeadlineTimer(kDefaultShutdownWaitMs));

private:
    template<typename Fn>
    [[nodiscard]] QCoro::Task<std::invoke_result_t<Fn&, SqliteConnection&>> runBody(Fn fn, const char* begin)
    {
        using R = std::invoke_result_t<Fn&, SqliteConnection&>;
        static_assert(!std::is_reference_v<R>, "a transaction answers a value, not a reference");
        auto body = std::make_shared<Fn>(std::move(fn));
        if constexpr (std::is_void_v<R>) {
            return runTransaction([body](SqliteConnection& connection) { (*body)(connection); }, begin);
        } else {
            auto result = std::make_shared<std::optional<R>>();
            auto done = runTransaction(
                [body, result](SqliteConnection& connection) { result->emplace((*body)(connection)); }, begin);
            return detail::takeSqliteTransactionResult<R>(std::move(done), std::move(result));
        }
    }

    [[nodiscard]] QCoro::Task<void> runTransaction(std::function<void(SqliteConnection&)> body, const char* begin);

    SqliteWorker* _worker;
    std::shared_ptr<std::atomic<bool>> _readOnly = std::make_shared<std::atomic<bool>>(false);
    int _shutdownWaitMs = kDefaultShutdownWaitMs;
};

} // namespace tolvik
