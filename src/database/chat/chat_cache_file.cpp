#include "database/chat/chat_cache_file.h"
#include "database/chat/chat_database_schema.h"
#include "database/chat/chat_db_values.h"
#include "database/sqlite_db.h"
#include "utils/async/shared_result.h"

namespace tolvik {

ChatCacheFile::ChatCacheFile(std::function<QString()> path)
    : _path(std::move(path))
    , _opening(std::make_unique<SharedResult<std::shared_ptr<SqliteDb>>>())
{
}

ChatCacheFile::~ChatCacheFile() = default;

QCoro::Task<std::shared_ptr<SqliteDb>> ChatCacheFile::database()
{
    // A copy first: GCC 12 moves a member named in co_return, which would drop
    // the open file and make the next call open a second connection.
    std::shared_ptr<SqliteDb> open = _db;
    if (open)
        co_return open;
    if (_closed)
        throw SqliteError::closed();
    // Two first callers share one open.
    auto flight = _opening->run([this] { return openDatabase(); });
    std::shared_ptr<SqliteDb> db = co_await std::move(flight);
    co_return db;
}

QCoro::Task<std::shared_ptr<SqliteDb>> ChatCacheFile::openDatabase()
{
    const QString path = _path();
    const AliveGuard alive = _alive.guard();
    auto db = std::make_shared<SqliteDb>();
    SqliteOpenCallbacks callbacks;
    callbacks.onCreate = [](SqliteConnection& c, int version) { chat_schema::createDatabase(c, version); };
    callbacks.onUpgrade = [](SqliteConnection& c, int from, int to) { chat_schema::upgradeDatabase(c, from, to); };
    callbacks.onDowngrade = [path](SqliteConnection&, int from, int to) {
        chat_schema::preserveOnDowngrade(path, from, to);
    };
    SqliteOpenOptions options;
    options.foreignKeys = false;
    // No fsync per commit: commits survive a crash of the app; a power cut may
    // take back the last few, never the file. Sent rows come back from the
    // server; a message queued in those last moments would be lost.
    options.relaxedSync = true;
    try {
        co_await db->open(path, kSchemaVersion, callbacks, options);
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("error "), error, QStringLiteral(" during open, closing..."));
        throw;
    }
    if (!alive || _closed) {
        // Closed (or gone) while opening: the new connection must not outlive the close.
        co_await db->close();
        throw SqliteError::closed();
    }
    _db = db;
    co_return db;
}

QCoro::Task<void> ChatCacheFile::close()
{
    _closed = true;
    const AliveGuard alive = _alive.guard();
    if (_opening->isRunning()) {
        try {
            auto flight = _opening->run([this] { return openDatabase(); });
            co_await std::move(flight);
        } catch (const std::exception&) {
            // The open failed or saw the close: either way nothing is left open.
        }
        // Gone meanwhile: its connection went with it.
        if (!alive)
            co_return;
    }
    std::shared_ptr<SqliteDb> db = std::move(_db);
    _db.reset();
    if (!db)
        co_return;
    try {
        co_await db->close();
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("closing failed: "), error);
    }
}

QCoro::Task<void> ChatCacheFile::runSwallowed(QString sql, QList<SqlValue> params, QString what)
{
    try {
        std::shared_ptr<SqliteDb> db = co_await database();
        co_await db->execute(sql, params);
    } catch (const std::exception& error) {
        chat_db::logFailure(what + QStringLiteral(" failed: "), error);
    }
}

} // namespace tolvik
