#include "database/sqlite_connection.h"

#include "database/sqlite_error.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <memory>

namespace tolvik {
namespace {

SqliteError sqliteConnectionError(sqlite3* handle, int rc)
{
    return SqliteError(rc & 0xff, sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)));
}

struct SqliteStatementFinalizer
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteStatementPtr = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>;

// Prepares exactly one statement: trailing text may hold only whitespace,
// semicolons and comments, so nothing after the first statement is silently dropped.
SqliteStatementPtr prepareSingleSqliteStatement(sqlite3* handle, const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    const char* const end = utf8.constData() + utf8.size();
    const char* tail = nullptr;
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(handle, utf8.constData(), int(utf8.size()), &raw, &tail);
    if (rc != SQLITE_OK)
        throw sqliteConnectionError(handle, rc);
    SqliteStatementPtr statement(raw);
    if (!statement)
        throw SqliteError::misuse(QStringLiteral("no SQL statement to run"));
    while (tail && tail < end) {
        sqlite3_stmt* extra = nullptr;
        const char* next = nullptr;
        rc = sqlite3_prepare_v2(handle, tail, int(end - tail), &extra, &next);
        if (extra) {
            sqlite3_finalize(extra);
            throw SqliteError::misuse(QStringLiteral("one statement per call; use executeScript for several"));
        }
        if (rc != SQLITE_OK)
            throw sqliteConnectionError(handle, rc);
        if (!next || next == tail)
            break;
        tail = next;
    }
    return statement;
}

void bindSqliteParameters(sqlite3* handle, sqlite3_stmt* statement, const QList<SqlValue>& params)
{
    const int expected = sqlite3_bind_parameter_count(statement);
    if (expected != params.size()) {
        throw SqliteError(SQLITE_RANGE, SQLITE_RANGE,
                          QStringLiteral("the statement takes %1 parameters, %2 given").arg(expected).arg(params.size()));
    }
    for (int i = 0; i < expected; ++i) {
        const SqlValue& value = params.at(i);
        const int index = i + 1;
        int rc = SQLITE_OK;
        switch (value.type()) {
        case SqlValue::Type::Null:
            rc = sqlite3_bind_null(statement, index);
            break;
        case SqlValue::Type::Integer:
            rc = sqlite3_bind_int64(statement, index, *value.asInt64());
            break;
        case SqlValue::Type::Real:
            rc = sqlite3_bind_double(statement, index, *value.asDouble());
            break;
        case SqlValue::Type::Text: {
            const QByteArray utf8 = value.asText()->toUtf8();
            // A null pointer would bind NULL; empty text stays empty text.
            rc = sqlite3_bind_text64(statement, index, utf8.constData() ? utf8.constData() : "",
                                     sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case SqlValue::Type::Blob: {
            const QByteArray blob = *value.asBlob();
            if (blob.isEmpty())
                rc = sqlite3_bind_zeroblob(statement, index, 0);
            else
                rc = sqlite3_bind_blob64(statement, index, blob.constData(), sqlite3_uint64(blob.size()),
                                         SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK)
            throw sqliteConnectionError(handle, rc);
    }
}

SqlValue readSqliteColumn(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return SqlValue(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return SqlValue(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return SqlValue(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
    }
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
        const int size = sqlite3_column_bytes(statement, column);
        return SqlValue(size > 0 ? QByteArray(data, size) : QByteArray(""));
    }
    default:
        return SqlValue();
    }
}

} // namespace

SqliteConnection::SqliteConnection(SQLite::Database& db)
    : _db(db)
{
}

SqlExecResult SqliteConnection::execute(const QString& sql, const QList<SqlValue>& params)
{
    sqlite3* handle = _db.getHandle();
    SqliteStatementPtr statement = prepareSingleSqliteStatement(handle, sql);
    bindSqliteParameters(handle, statement.get(), params);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throw sqliteConnectionError(handle, rc);
    SqlExecResult result;
    // sqlite3_changes() still holds the count of an earlier write after a read.
    if (!sqlite3_stmt_readonly(statement.get()))
        result.rowsChanged = sqlite3_changes64(handle);
    result.lastInsertId = sqlite3_last_insert_rowid(handle);
    return result;
}

SqlRows SqliteConnection::query(const QString& sql, const QList<SqlValue>& params)
{
    sqlite3* handle = _db.getHandle();
    SqliteStatementPtr statement = prepareSingleSqliteStatement(handle, sql);
    bindSqliteParameters(handle, statement.get(), params);
    SqlRows rows;
    const int columnCount = sqlite3_column_count(statement.get());
    for (int c = 0; c < columnCount; ++c)
        rows.columns.append(QString::fromUtf8(sqlite3_column_name(statement.get(), c)));
    const auto sharedColumns = std::make_shared<const QStringList>(rows.columns);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        QList<SqlValue> values;
        values.reserve(columnCount);
        for (int c = 0; c < columnCount; ++c)
            values.append(readSqliteColumn(statement.get(), c));
        rows.rows.append(SqlRow(sharedColumns, std::move(values)));
    }
    if (rc != SQLITE_DONE)
        throw sqliteConnectionError(handle, rc);
    return rows;
}

void SqliteConnection::executeScript(const QString& sql)
{
    sqlite3* handle = _db.getHandle();
    char* message = nullptr;
    const int rc = sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(message);
        throw SqliteError(rc & 0xff, sqlite3_extended_errcode(handle), text);
    }
}

bool SqliteConnection::columnExists(const QString& table, const QString& column)
{
    return !query(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ?"), {table, column}).isEmpty();
}

int SqliteConnection::userVersion()
{
    const SqlRows rows = query(QStringLiteral("PRAGMA user_version"));
    return rows.isEmpty() ? 0 : int(rows.rows.first().at(0).asInt64().value_or(0));
}

bool SqliteConnection::inTransaction() const
{
    return sqlite3_get_autocommit(_db.getHandle()) == 0;
}

void SqliteConnection::runInTransaction(const char* begin, const std::function<void()>& body)
{
    sqlite3* handle = _db.getHandle();
    executeScript(QString::fromLatin1(begin));
    try {
        body();
        if (!inTransaction())
            throw SqliteError::misuse(QStringLiteral("the transaction was ended inside its own body"));
        executeScript(QStringLiteral("COMMIT"));
    } catch (...) {
        // SQLite may already have rolled back by itself (say, on SQLITE_FULL).
        if (sqlite3_get_autocommit(handle) == 0)
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace tolvik
