#include "database/sqlite_connection.h"

#include "database/sqlite_error.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <QHash>

#include <list>
#include <memory>
#include <utility>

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

// --- SqliteStatement ---

SqliteStatement::SqliteStatement(sqlite3_stmt* statement, QString sql, SqliteStatementCache* cache)
    : _statement(statement)
    , _sql(std::move(sql))
    , _cache(cache)
{
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : _statement(std::exchange(other._statement, nullptr))
    , _sql(std::move(other._sql))
    , _cache(other._cache)
{
}

SqliteStatement::~SqliteStatement()
{
    if (!_statement)
        return;
    if (!_cache) {
        sqlite3_finalize(_statement);
        return;
    }
    // Reset ends any read it held open; its error, if any, was reported by step().
    sqlite3_reset(_statement);
    sqlite3_clear_bindings(_statement);
    _cache->put(_sql, _statement);
}

int SqliteStatement::parameterCount() const
{
    return sqlite3_bind_parameter_count(_statement);
}

void SqliteStatement::bindNull(int index)
{
    const int rc = sqlite3_bind_null(_statement, index);
    if (rc != SQLITE_OK)
        throw sqliteConnectionError(sqlite3_db_handle(_statement), rc);
}

void SqliteStatement::bindInt64(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(_statement, index, value);
    if (rc != SQLITE_OK)
        throw sqliteConnectionError(sqlite3_db_handle(_statement), rc);
}

void SqliteStatement::bindDouble(int index, double value)
{
    const int rc = sqlite3_bind_double(_statement, index, value);
    if (rc != SQLITE_OK)
        throw sqliteConnectionError(sqlite3_db_handle(_statement), rc);
}

void SqliteStatement::bindText(int index, std::string_view utf8)
{
    // A null pointer would bind NULL; empty text stays empty text.
    const int rc = sqlite3_bind_text64(_statement, index, utf8.data() ? utf8.data() : "", sqlite3_uint64(utf8.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        throw sqliteConnectionError(sqlite3_db_handle(_statement), rc);
}

void SqliteStatement::bind(int index, const SqlValue& value)
{
    switch (value.type()) {
    case SqlValue::Type::Null:
        bindNull(index);
        return;
    case SqlValue::Type::Integer:
        bindInt64(index, *value.asInt64());
        return;
    case SqlValue::Type::Real:
        bindDouble(index, *value.asDouble());
        return;
    case SqlValue::Type::Text: {
        const QByteArray utf8 = value.asText()->toUtf8();
        bindText(index, std::string_view(utf8.constData(), size_t(utf8.size())));
        return;
    }
    case SqlValue::Type::Blob: {
        const QByteArray blob = *value.asBlob();
        int rc = SQLITE_OK;
        if (blob.isEmpty())
            rc = sqlite3_bind_zeroblob(_statement, index, 0);
        else
            rc = sqlite3_bind_blob64(_statement, index, blob.constData(), sqlite3_uint64(blob.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            throw sqliteConnectionError(sqlite3_db_handle(_statement), rc);
        return;
    }
    }
}

void SqliteStatement::bindAll(const QList<SqlValue>& params)
{
    const int expected = parameterCount();
    if (expected != params.size()) {
        throw SqliteError(SQLITE_RANGE, SQLITE_RANGE,
                          QStringLiteral("the statement takes %1 parameters, %2 given").arg(expected).arg(params.size()));
    }
    for (int i = 0; i < expected; ++i)
        bind(i + 1, params.at(i));
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw sqliteConnectionError(sqlite3_db_handle(_statement), rc);
}

SqlExecResult SqliteStatement::run()
{
    while (step()) {
    }
    sqlite3* handle = sqlite3_db_handle(_statement);
    SqlExecResult result;
    // sqlite3_changes() still holds the count of an earlier write after a read.
    if (!sqlite3_stmt_readonly(_statement))
        result.rowsChanged = sqlite3_changes64(handle);
    result.lastInsertId = sqlite3_last_insert_rowid(handle);
    return result;
}

void SqliteStatement::reset()
{
    sqlite3_reset(_statement);
    sqlite3_clear_bindings(_statement);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(_statement);
}

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(_statement, column));
}

SqlValue::Type SqliteStatement::columnType(int column) const
{
    switch (sqlite3_column_type(_statement, column)) {
    case SQLITE_INTEGER:
        return SqlValue::Type::Integer;
    case SQLITE_FLOAT:
        return SqlValue::Type::Real;
    case SQLITE_TEXT:
        return SqlValue::Type::Text;
    case SQLITE_BLOB:
        return SqlValue::Type::Blob;
    default:
        return SqlValue::Type::Null;
    }
}

qint64 SqliteStatement::columnInt64(int column) const
{
    return qint64(sqlite3_column_int64(_statement, column));
}

double SqliteStatement::columnDouble(int column) const
{
    return sqlite3_column_double(_statement, column);
}

std::string_view SqliteStatement::columnText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
    if (!text)
        return std::string_view();
    return std::string_view(text, size_t(sqlite3_column_bytes(_statement, column)));
}

SqlValue SqliteStatement::column(int column) const
{
    return readSqliteColumn(_statement, column);
}

// --- SqliteStatementCache ---

struct SqliteStatementCache::Entries
{
    // Most recently used first.
    std::list<std::pair<QString, sqlite3_stmt*>> order;
    QHash<QString, std::list<std::pair<QString, sqlite3_stmt*>>::iterator> bySql;
};

SqliteStatementCache::SqliteStatementCache()
    : _entries(std::make_unique<Entries>())
{
}

SqliteStatementCache::~SqliteStatementCache()
{
    clear();
}

sqlite3_stmt* SqliteStatementCache::take(const QString& sql)
{
    const auto found = _entries->bySql.find(sql);
    if (found == _entries->bySql.end())
        return nullptr;
    sqlite3_stmt* statement = found.value()->second;
    _entries->order.erase(found.value());
    _entries->bySql.erase(found);
    return statement;
}

void SqliteStatementCache::put(const QString& sql, sqlite3_stmt* statement)
{
    if (_entries->bySql.contains(sql)) {
        // A second copy made while the first was in use.
        sqlite3_finalize(statement);
        return;
    }
    _entries->order.emplace_front(sql, statement);
    _entries->bySql.insert(sql, _entries->order.begin());
    while (int(_entries->order.size()) > kCapacity) {
        auto& oldest = _entries->order.back();
        sqlite3_finalize(oldest.second);
        _entries->bySql.remove(oldest.first);
        _entries->order.pop_back();
    }
}

void SqliteStatementCache::clear()
{
    for (auto& entry : _entries->order)
        sqlite3_finalize(entry.second);
    _entries->order.clear();
    _entries->bySql.clear();
}

int SqliteStatementCache::size() const
{
    return int(_entries->order.size());
}

// --- SqliteConnection ---

SqliteConnection::SqliteConnection(SQLite::Database& db, SqliteStatementCache* cache)
    : _db(db)
    , _cache(cache)
{
}

SqliteStatement SqliteConnection::prepare(const QString& sql)
{
    if (_cache) {
        if (sqlite3_stmt* kept = _cache->take(sql))
            return SqliteStatement(kept, sql, _cache);
    }
    SqliteStatementPtr fresh = prepareSingleSqliteStatement(_db.getHandle(), sql);
    return SqliteStatement(fresh.release(), sql, _cache);
}

SqlExecResult SqliteConnection::execute(const QString& sql, const QList<SqlValue>& params)
{
    SqliteStatement statement = prepare(sql);
    statement.bindAll(params);
    return statement.run();
}

SqlRows SqliteConnection::query(const QString& sql, const QList<SqlValue>& params)
{
    SqliteStatement statement = prepare(sql);
    statement.bindAll(params);
    // Columns are read after the first step: a kept statement is prepared
    // again there when the schema changed, and "*" may have grown.
    bool hasRow = statement.step();
    SqlRows rows;
    const int columnCount = statement.columnCount();
    for (int c = 0; c < columnCount; ++c)
        rows.columns.append(statement.columnName(c));
    const auto sharedColumns = std::make_shared<const QStringList>(rows.columns);
    const auto sharedIndex = std::make_shared<const SqlColumnIndex>(rows.columns);
    for (; hasRow; hasRow = statement.step()) {
        QList<SqlValue> values;
        values.reserve(columnCount);
        for (int c = 0; c < columnCount; ++c)
            values.append(statement.column(c));
        rows.rows.append(SqlRow(sharedColumns, sharedIndex, std::move(values)));
    }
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
