#pragma once

#include "database/sql_value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace tolvik {

// Rows changed by a write and the connection's last inserted rowid.
struct SqlExecResult
{
    qint64 rowsChanged = 0;
    qint64 lastInsertId = 0;
};

// One statement with its bound parameters, for SqliteDb::batch.
struct SqlStatement
{
    QString sql;
    QList<SqlValue> params;
};

// A query's column names with a hash table over them, made once per query and shared by its
// rows: a row of sixty columns read by name sixty times is not sixty scans of the names.
class SqlColumnIndex
{
public:
    explicit SqlColumnIndex(const QStringList& columns);
    // The first column of that name, or -1.
    qsizetype indexOf(QStringView column) const;

private:
    QStringList _columns;
    QList<int> _slots; // column index + 1 by hash slot; 0 is empty
};

// One result row; values by position or by column name.
class SqlRow
{
public:
    SqlRow() = default;
    SqlRow(std::shared_ptr<const QStringList> columns, QList<SqlValue> values);
    SqlRow(std::shared_ptr<const QStringList> columns, std::shared_ptr<const SqlColumnIndex> index,
           QList<SqlValue> values);

    int size() const { return int(_values.size()); }
    const SqlValue& at(int index) const { return _values.at(index); }
    // Throws std::out_of_range for a column the query does not return: a typo
    // must not read as NULL.
    const SqlValue& value(QStringView column) const;
    bool hasColumn(QStringView column) const;
    const QList<SqlValue>& values() const { return _values; }
    // The query's column names; none for a row made without them.
    const QStringList* columns() const { return _columns.get(); }

private:
    std::shared_ptr<const QStringList> _columns;
    std::shared_ptr<const SqlColumnIndex> _index;
    QList<SqlValue> _values;
};

struct SqlRows
{
    QStringList columns;
    QList<SqlRow> rows;

    bool isEmpty() const { return rows.isEmpty(); }
    int size() const { return int(rows.size()); }
};

} // namespace tolvik
