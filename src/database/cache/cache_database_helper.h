#pragma once

#include "database/sql_value.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvik {

class SqliteConnection;
class SqliteDb;

// One row of a cache table: column name -> value.
using CacheRow = QMap<QString, SqlValue>;

// Thrown by a cache bound to an account once that account's session has ended: its rows are no
// longer anyone's to read or write through it.
class CacheSessionEnded final : public std::runtime_error
{
public:
    CacheSessionEnded() : std::runtime_error("the account's session has ended: its cache is closed to reads and writes")
    {
    }
};

// Whom a cache is bound to: the user whose rows it reads and writes, and whether that user's session
// still lasts (the session holds the other end and ends it when it closes).
class CacheBinding
{
public:
    // Bound to the user for as long as the cache lasts (a tool's or a test's cache).
    CacheBinding(QString ownerId); // NOLINT(google-explicit-constructor): a user id binds as it is
    CacheBinding(QString ownerId, AliveGuard session);

    // Throws CacheSessionEnded once the session ended.
    const QString& userId() const;
    bool ended() const { return _session && !_session->isAlive(); }
    // Throws CacheSessionEnded once the session ended.
    void requireOpen() const;

private:
    QString _userId;
    std::optional<AliveGuard> _session;
};

// Base of the small per-feature SQLite caches: one database file per subclass
// in appDatabasesPath(), opened on first use and kept by the instance.
//
// Table names are accepted only from the subclass's tableNames(), and column
// names only when the table declares them, so nothing from outside ever
// becomes part of the SQL text; values are always bound.
class CacheDatabaseHelper
{
public:
    // Waits for a schema step running on the database thread; none starts after.
    virtual ~CacheDatabaseHelper();
    CacheDatabaseHelper(const CacheDatabaseHelper&) = delete;
    CacheDatabaseHelper& operator=(const CacheDatabaseHelper&) = delete;

    // The open database; the first call opens the file (creating or migrating
    // its schema) and callers arriving meanwhile share that opening. A failed
    // opening is tried again by the next call. The pointer stays valid until
    // close() or the helper's destruction.
    [[nodiscard]] QCoro::Task<SqliteDb*> database();

    // One transaction with an insert-or-replace per row; nothing for an empty
    // list (the database is not even opened). An unknown table or column
    // throws std::invalid_argument and writes nothing.
    [[nodiscard]] QCoro::Task<void> saveItems(QString table, QList<CacheRow> rows);
    // Every row of the table.
    [[nodiscard]] QCoro::Task<QList<CacheRow>> getItems(QString table);
    // Empties every table of tableNames() in one transaction.
    [[nodiscard]] virtual QCoro::Task<void> clearAll();

    // Closes the file; the next database() opens it again.
    [[nodiscard]] QCoro::Task<void> close();

    // appDatabasesPath() joined with dbFileName().
    QString databasePath() const;

    // A bound cache's user (throws CacheSessionEnded once its session ended); empty for a process
    // cache.
    const QString& userId() const;
    // Whether the session it is bound to has ended (never for a process cache).
    bool sessionEnded() const;

protected:
    // A process cache, bound to no account.
    CacheDatabaseHelper();
    // A cache bound to an account: every call, database() included, throws CacheSessionEnded once
    // the session ended.
    explicit CacheDatabaseHelper(CacheBinding binding);

    virtual QString dbFileName() const = 0;
    virtual int dbVersion() const = 0;
    // Schema steps; they run on the database's worker thread inside the opening
    // transaction and must touch nothing but the connection.
    virtual void onCreateDb(SqliteConnection& db, int version) const = 0;
    virtual void onUpgradeDb(SqliteConnection& db, int oldVersion, int newVersion) const = 0;
    // The tables clearAll() empties; also the only tables saveItems() and
    // getItems() accept.
    virtual QStringList tableNames() const = 0;

    // Throws std::invalid_argument unless `table` is one of tableNames().
    void requireKnownTable(const QString& table) const;

private:
    [[nodiscard]] QCoro::Task<void> openDatabase();
    [[nodiscard]] static QCoro::Task<void> writeCacheRows(SqliteDb& db, QString table, QList<CacheRow> rows);

    struct Impl;
    std::unique_ptr<Impl> _d;
    std::optional<CacheBinding> _binding;
};

// `name` in double quotes, for table and column names that were already
// checked against a fixed list.
QString quotedSqlName(const QString& name);

} // namespace tolvik
