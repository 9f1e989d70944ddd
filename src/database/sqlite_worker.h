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

// The thread behind one SqliteDb: owns the connection and runs jobs one at a
// time, in the order they were posted. Internal to SqliteDb.
class SqliteWorker final : public QThread
{
public:
    using Job = std::function<void(std::unique_ptr<SQLite::Database>& db)>;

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
    std::unique_ptr<SQLite::Database> _db;
};

} // namespace tolvik
