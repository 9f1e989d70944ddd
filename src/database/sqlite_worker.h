#pragma once

#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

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

    std::unique_ptr<SQLite::Database> db;
    std::unique_ptr<SqliteStatementCache> statements;
};

// The thread behind one SqliteDb: owns the connection and runs jobs one at a
// time, in the order they were posted. Internal to SqliteDb.
class SqliteWorker final : public QThread
{
public:
    using Job = std::function<void(SqliteSession& session)>;

    SqliteWorker();
    ~SqliteWorker() override;

    // False once stop() was called: the job will never run.
    bool post(Job job);
    // Refuses new jobs; the thread runs the queued ones, closes the
    // connection and ends.
    void stop();

protected:
    void run() override;

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stopping = false;
    SqliteSession _session;
};

} // namespace tolvik
