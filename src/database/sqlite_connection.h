#pragma once

#include "database/sql_rows.h"
#include "database/sql_value.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <string_view>

namespace SQLite {
class Database;
}

struct sqlite3_stmt;

namespace tolvik {

class SqliteStatementCache;

// A prepared statement of one connection, valid only inside the worker
// callback that made it. Statements from SqliteConnection::prepare go back to
// the connection's cache when destroyed, reset and with nothing bound, so the
// next call with the same SQL skips parsing and planning.
class SqliteStatement
{
public:
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    int parameterCount() const;
    // Parameters count from 1. Text is copied by SQLite.
    void bindNull(int index);
    void bindInt64(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, std::string_view utf8);
    void bind(int index, const SqlValue& value);
    // Binds every parameter; the count must match.
    void bindAll(const QList<SqlValue>& params);

    // Runs to the next row: true while a row is ready, false when done.
    bool step();
    // Runs to the end; the rows changed by a write.
    SqlExecResult run();
    // Ready to bind and run again, with nothing bound.
    void reset();

    // Read after the first step(): a kept statement is prepared again there
    // when the schema changed since it was made.
    int columnCount() const;
    QString columnName(int column) const;
    SqlValue::Type columnType(int column) const;
    qint64 columnInt64(int column) const;
    double columnDouble(int column) const;
    // The column's UTF-8 text, valid until the next step or reset.
    std::string_view columnText(int column) const;
    SqlValue column(int column) const;

private:
    friend class SqliteConnection;
    SqliteStatement(sqlite3_stmt* statement, QString sql, SqliteStatementCache* cache);

    sqlite3_stmt* _statement;
    QString _sql;
    SqliteStatementCache* _cache;
};

// Prepared statements of one connection, kept by SQL text, the least recently
// used ones finalized past a fixed count. Owned next to the connection and
// cleared before it closes.
class SqliteStatementCache
{
public:
    static constexpr int kCapacity = 64;

    SqliteStatementCache();
    SqliteStatementCache(const SqliteStatementCache&) = delete;
    SqliteStatementCache& operator=(const SqliteStatementCache&) = delete;
    ~SqliteStatementCache();

    // A kept statement for `sql`, or null. The caller owns it until put back.
    sqlite3_stmt* take(const QString& sql);
    void put(const QString& sql, sqlite3_stmt* statement);
    void clear();
    int size() const;

private:
    struct Entries;
    std::unique_ptr<Entries> _entries;
};

// The connection as seen from code that runs on a SqliteDb's worker thread
// (open steps, transaction bodies). Valid only inside that callback; not to be
// kept or used from another thread. Values are always bound: `?` placeholders
// in `sql`, one SqlValue per placeholder.
class SqliteConnection
{
public:
    explicit SqliteConnection(SQLite::Database& db, SqliteStatementCache* cache = nullptr);

    // Runs exactly one statement (SQL text holding a second statement is refused).
    SqlExecResult execute(const QString& sql, const QList<SqlValue>& params = {});
    SqlRows query(const QString& sql, const QList<SqlValue>& params = {});
    // Several fixed statements with no parameters, such as the DDL of a schema step.
    void executeScript(const QString& sql);

    // One statement to bind and step by hand, reused from the connection's cache
    // when there is one.
    SqliteStatement prepare(const QString& sql);

    bool columnExists(const QString& table, const QString& column);
    int userVersion();
    bool inTransaction() const;

    // Runs `body` between `begin` ("BEGIN IMMEDIATE", "BEGIN EXCLUSIVE") and
    // COMMIT; rolls back and rethrows when it throws.
    void runInTransaction(const char* begin, const std::function<void()>& body);

private:
    SQLite::Database& _db;
    SqliteStatementCache* _cache;
};

} // namespace tolvik
