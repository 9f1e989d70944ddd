#include "database/sqlite_worker.h"

#include "database/sqlite_connection.h"
#include "utils/logging/logging.h"

#include <SQLiteCpp/Database.h>
#include <sqlite3.h>

namespace tolvik {

SqliteSession::SqliteSession() = default;

SqliteSession::~SqliteSession()
{
    close();
}

void SqliteSession::open(std::unique_ptr<SQLite::Database> connection)
{
    close();
    db = std::move(connection);
    statements = std::make_unique<SqliteStatementCache>();
    std::lock_guard lock(_handleMutex);
    _handle = db ? db->getHandle() : nullptr;
}

void SqliteSession::close()
{
    {
        std::lock_guard lock(_handleMutex);
        _handle = nullptr;
    }
    // Statements left unfinalized would keep the file open past close.
    statements.reset();
    db.reset();
}

void SqliteSession::interrupt()
{
    std::lock_guard lock(_handleMutex);
    if (_handle)
        sqlite3_interrupt(_handle);
}

SqliteWorker::SqliteWorker()
{
    setObjectName(QStringLiteral("tolvik-sqlite"));
}

SqliteWorker::~SqliteWorker() = default;

bool SqliteWorker::post(Job job)
{
    {
        std::lock_guard lock(_mutex);
        if (_stopping)
            return false;
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
    return true;
}

void SqliteWorker::stop(QDeadlineTimer drainUntil)
{
    {
        std::lock_guard lock(_mutex);
        // A second stop may shorten the drain, never lengthen it.
        if (!_stopping || drainUntil < _drainUntil)
            _drainUntil = drainUntil;
        _stopping = true;
    }
    _wake.notify_one();
}

void SqliteWorker::interrupt()
{
    _session.interrupt();
}

void SqliteWorker::run()
{
    for (;;) {
        Job job;
        bool refused = false;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return !_jobs.empty() || _stopping; });
            if (_jobs.empty())
                break;
            job = std::move(_jobs.front());
            _jobs.pop_front();
            refused = _stopping && _drainUntil.hasExpired();
        }
        // Jobs report their own errors to their callers; nothing may end the loop.
        try {
            job(refused ? nullptr : &_session);
        } catch (...) {
            logCaughtFailure(logCategory("database"), "a database job");
        }
    }
    _session.close();
}

} // namespace tolvik
