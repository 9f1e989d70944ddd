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

// One result row; values by position or by column name.
class SqlRow
{
public:
    SqlRow() = default;
    SqlRow(std::shared_ptr<const QStringList> columns, QList<SqlValue> values);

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
