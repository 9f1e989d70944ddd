#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace tolvik {

class SqliteConnection;

// The chat cache's schema: the tables of a new file and the upgrade steps of
// older ones. Everything here runs on the database's worker thread inside the
// one exclusive transaction of the open.
namespace chat_schema {

inline constexpr int kVersion = 61;

// The tables in the order a full clear visits them.
const QStringList& tableNames();

// Column name to NOT NULL flag, in the table's column order; empty when the
// table does not exist.
class ColumnNullability
{
public:
    void add(const QString& column, bool notNull) { _columns.append({column, notNull}); }
    bool isEmpty() const { return _columns.isEmpty(); }
    bool contains(const QString& column) const;
    // False for a column that is missing.
    bool isNotNull(const QString& column) const;
    QStringList names() const;
    const QList<QPair<QString, bool>>& entries() const { return _columns; }

private:
    QList<QPair<QString, bool>> _columns;
};

// `table` must come from the fixed table lists of this file.
ColumnNullability columnNullability(SqliteConnection& connection, const QString& table);
// Runs one ALTER TABLE ... ADD COLUMN; a column that exists already counts as done.
void addColumnIfMissing(SqliteConnection& connection, const QString& statement);

using TableSchema = std::function<QString(const QString& tableName)>;
// Replaces `table` by the shape `schema` gives, keeping its rows, through the
// work table "<table>_v30". seedFrom maps a new column to the old column that
// fills it when the old table has no column of the new name.
void rebuildTable(SqliteConnection& connection, const QString& table, const TableSchema& schema,
                  const QStringList& indexStatements, const QList<QPair<QString, QString>>& seedFrom = {});

// The open's callbacks.
void createDatabase(SqliteConnection& connection, int version);
void upgradeDatabase(SqliteConnection& connection, int oldVersion, int newVersion);
// A file of a newer version keeps every table and row.
void preserveOnDowngrade(const QString& path, int oldVersion, int newVersion);

} // namespace chat_schema
} // namespace tolvik
