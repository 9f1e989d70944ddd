#include "database/cache/cache_database_helper.h"

#include "database/cache/app_databases_path.h"
#include "database/sqlite_db.h"
#include "utils/async/alive_token.h"
#include "utils/async/shared_result.h"
#include "utils/logging/logging.h"

#include <QSet>

#include <mutex>
#include <stdexcept>

namespace tolvik {

QString quotedSqlName(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

struct CacheDatabaseHelper::Impl
{
    // Shared by the helper and its schema steps on the database thread: a step runs
    // holding the lock, and the helper's destructor takes it, so a running step ends
    // before the helper goes and none starts after.
    struct StepGate
    {
        std::mutex lock;
        bool helperAlive = true;
    };

    std::unique_ptr<SqliteDb> db;
    SharedResult<void> opening;
    AliveToken alive;
    std::shared_ptr<StepGate> steps = std::make_shared<StepGate>();
};

CacheBinding::CacheBinding(QString ownerId) : _userId(std::move(ownerId)) {}

CacheBinding::CacheBinding(QString ownerId, AliveGuard session)
    : _userId(std::move(ownerId)), _session(std::move(session))
{
}

const QString& CacheBinding::userId() const
{
    requireOpen();
    return _userId;
}

void CacheBinding::requireOpen() const
{
    if (ended())
        throw CacheSessionEnded();
}

CacheDatabaseHelper::CacheDatabaseHelper() : _d(std::make_unique<Impl>()) {}

CacheDatabaseHelper::CacheDatabaseHelper(CacheBinding binding)
    : _d(std::make_unique<Impl>()), _binding(std::move(binding))
{
}

CacheDatabaseHelper::~CacheDatabaseHelper()
{
    const std::lock_guard<std::mutex> hold(_d->steps->lock);
    _d->steps->helperAlive = false;
}

QString CacheDatabaseHelper::databasePath() const
{
    return appDatabaseFile(dbFileName());
}

void CacheDatabaseHelper::requireKnownTable(const QString& table) const
{
    if (!tableNames().contains(table))
        throw std::invalid_argument("unknown cache table: " + table.toStdString());
}

const QString& CacheDatabaseHelper::userId() const
{
    static const QString noUser;
    return _binding ? _binding->userId() : noUser;
}

bool CacheDatabaseHelper::sessionEnded() const
{
    return _binding && _binding->ended();
}

QCoro::Task<SqliteDb*> CacheDatabaseHelper::database()
{
    if (_binding)
        _binding->requireOpen();
    if (_d->db && !_d->opening.isRunning())
        co_return _d->db.get();
    // The start function only calls a member coroutine: a coroutine lambda's
    // captures would not outlive run().
    const AliveGuard alive = _d->alive.guard();
    auto opened = _d->opening.run([this] { return openDatabase(); });
    co_await std::move(opened);
    if (!alive)
        throw std::runtime_error("cache database helper gone while opening");
    if (_binding)
        _binding->requireOpen();
    if (!_d->db)
        throw std::runtime_error("cache database closed while opening");
    co_return _d->db.get();
}

QCoro::Task<void> CacheDatabaseHelper::openDatabase()
{
    auto db = std::make_unique<SqliteDb>();
    const AliveGuard alive = _d->alive.guard();
    SqliteOpenCallbacks callbacks;
    // They run on the database thread inside the opening's transaction: a helper
    // gone by then fails the open (rolled back) instead of being called, and one
    // being destroyed waits for the step under way.
    callbacks.onCreate = [this, gate = _d->steps](SqliteConnection& c, int version) {
        const std::lock_guard<std::mutex> hold(gate->lock);
        if (!gate->helperAlive)
            throw std::runtime_error("cache database helper gone while opening");
        onCreateDb(c, version);
    };
    callbacks.onUpgrade = [this, gate = _d->steps](SqliteConnection& c, int from, int to) {
        const std::lock_guard<std::mutex> hold(gate->lock);
        if (!gate->helperAlive)
            throw std::runtime_error("cache database helper gone while opening");
        onUpgradeDb(c, from, to);
    };
    // No downgrade step of its own: a file of a newer version is kept as it is.
    callbacks.onDowngrade = [](SqliteConnection&, int, int) {};
    const QString path = databasePath();
    const int version = dbVersion();
    SqliteOpenOptions options;
    co_await db->open(path, version, std::move(callbacks), std::move(options));
    // The helper may have gone while the file opened; the database closes with `db`.
    if (alive)
        _d->db = std::move(db);
}

QCoro::Task<void> CacheDatabaseHelper::saveItems(QString table, QList<CacheRow> rows)
{
    if (rows.isEmpty())
        co_return;
    requireKnownTable(table);
    SqliteDb* db = co_await database();
    auto written = writeCacheRows(*db, std::move(table), std::move(rows));
    co_await std::move(written);
}

QCoro::Task<void> CacheDatabaseHelper::writeCacheRows(SqliteDb& db, QString table, QList<CacheRow> rows)
{
    // One transaction: the names are checked against the table's own columns
    // before anything is written, and any failure rolls every row back.
    return db.transaction([table, rows = std::move(rows)](SqliteConnection& c) {
        const QString quotedTable = quotedSqlName(table);
        QSet<QString> columns;
        const SqlRows info = c.query(QStringLiteral("PRAGMA table_info(") + quotedTable + QLatin1Char(')'));
        for (const SqlRow& column : info.rows)
            columns.insert(column.value(u"name").asText().value_or(QString()));
        for (const CacheRow& row : rows) {
            if (row.isEmpty())
                throw std::invalid_argument("empty cache row");
            QStringList names;
            QStringList marks;
            QList<SqlValue> values;
            for (auto it = row.cbegin(); it != row.cend(); ++it) {
                if (!columns.contains(it.key()))
                    throw std::invalid_argument("unknown cache column: " + it.key().toStdString());
                names << quotedSqlName(it.key());
                marks << QStringLiteral("?");
                values << it.value();
            }
            c.execute(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                          .arg(quotedTable, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                      values);
        }
    });
}

QCoro::Task<QList<CacheRow>> CacheDatabaseHelper::getItems(QString table)
{
    requireKnownTable(table);
    SqliteDb* db = co_await database();
    const SqlRows result = co_await db->query(QStringLiteral("SELECT * FROM ") + quotedSqlName(table));
    QList<CacheRow> rows;
    rows.reserve(result.rows.size());
    for (const SqlRow& row : result.rows) {
        CacheRow item;
        for (int i = 0; i < result.columns.size(); ++i)
            item.insert(result.columns.at(i), row.at(i));
        rows << std::move(item);
    }
    co_return rows;
}

QCoro::Task<void> CacheDatabaseHelper::clearAll()
{
    const QStringList tables = tableNames();
    SqliteDb* db = co_await database();
    QList<SqlStatement> statements;
    for (const QString& table : tables)
        statements << SqlStatement{QStringLiteral("DELETE FROM ") + quotedSqlName(table), {}};
    if (!statements.isEmpty())
        co_await db->batchForgetting(std::move(statements));
}

QCoro::Task<void> CacheDatabaseHelper::close()
{
    if (_d->opening.isRunning()) {
        auto pending = _d->opening.run([]() -> QCoro::Task<void> { co_return; });
        try {
            co_await std::move(pending);
        } catch (...) {
            // The opening told its own callers how it failed; closing goes on regardless.
            logCaughtFailure(logCategory("database"), "waiting for the cache database to open before closing it", QtDebugMsg);
        }
    }
    std::unique_ptr<SqliteDb> db = std::move(_d->db);
    if (db)
        co_await db->close();
}

} // namespace tolvik
