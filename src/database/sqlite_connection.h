#pragma once

#include "database/sql_rows.h"
#include "database/sql_value.h"

#include <QList>
#include <QString>

#include <functional>

namespace SQLite {
class Database;
}

namespace tolvik {

// The connection as seen from code that runs on a SqliteDb's worker thread
// (open steps, transaction bodies). Valid only inside that callback; not to be
// kept or used from another thread. Values are always bound: `?` placeholders
// in `sql`, one SqlValue per placeholder.
class SqliteConnection
{
public:
    explicit SqliteConnection(SQLite::Database& db);

    // Runs exactly one statement (SQL text holding a second statement is refused).
    SqlExecResult execute(const QString& sql, const QList<SqlValue>& params = {});
    SqlRows query(const QString& sql, const QList<SqlValue>& params = {});
    // Several fixed statements with no parameters, such as the DDL of a schema step.
    void executeScript(const QString& sql);

    bool columnExists(const QString& table, const QString& column);
    int userVersion();
    bool inTransaction() const;

    // Runs `body` between `begin` ("BEGIN IMMEDIATE", "BEGIN EXCLUSIVE") and
    // COMMIT; rolls back and rethrows when it throws.
    void runInTransaction(const char* begin, const std::function<void()>& body);

private:
    SQLite::Database& _db;
};

} // namespace tolvik
