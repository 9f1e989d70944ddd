#pragma once

#include "database/sql_value.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace tolvik {

class SqliteConnection;
class SqliteDb;

// One row of a cache table: column name -> value.
using CacheRow = QMap<QString, SqlValue>;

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

protected:
    CacheDatabaseHelper();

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
};

// `name` in double quotes, for table and column names that were already
// checked against a fixed list.
QString quotedSqlName(const QString& name);

} // namespace tolvik
