#pragma once

#include <QDeadlineTimer>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

struct sqlite3;

namespace SQLite {
class Database;
}

namespace tolvik {

class SqliteStatementCache;

// The worker's connection and its prepared statements; the statements go first
// when it closes.
struct SqliteSession
{
    SqliteSession();
    SqliteSession(const SqliteSession&) = delete;
    SqliteSession& operator=(const SqliteSession&) = delete;
    ~SqliteSession();

    void open(std::unique_ptr<SQLite::Database> connection);
    void close();
    // Cuts short the statement running on the connection, if any. Any thread.
    void interrupt();

    std::unique_ptr<SQLite::Database> db;
    std::unique_ptr<SqliteStatementCache> statements;
    // Opened for reading only: the storage refused the writes a read-write open makes.
    bool readOnly = false;

private:
    // The open connection's handle for interrupt(), cleared before it closes.
    std::mutex _handleMutex;
    sqlite3* _handle = nullptr;
};

// The thread behind one SqliteDb: owns the connection and runs jobs one at a
// time, in the order they were posted. Internal to SqliteDb.
class SqliteWorker final : public QThread
{
public:
    // Runs with the open session, or with none when the job is refused: the
    // worker stopped before its turn came.
    using Job = std::function<void(SqliteSession* session)>;

    SqliteWorker();
    ~SqliteWorker() override;

    // False once stop() was called: the job will never run.
    bool post(Job job);
    // Refuses new jobs; the thread runs the queued ones that start before
    // `drainUntil` (all of them by default), refuses the rest, closes the
    // connection and ends.
    void stop(QDeadlineTimer drainUntil = QDeadlineTimer(QDeadlineTimer::Forever));
    // Cuts short the SQL statement running now, if any (it fails with
    // SQLITE_INTERRUPT and its transaction rolls back). Any thread.
    void interrupt();

protected:
    void run() override;

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stopping = false;
    QDeadlineTimer _drainUntil{QDeadlineTimer::Forever};
    SqliteSession _session;
};

} // namespace tolvik
