#include "database/sql_rows.h"

#include <QHashFunctions>

#include <stdexcept>

namespace tolvik {

SqlColumnIndex::SqlColumnIndex(const QStringList& columns)
    : _columns(columns)
{
    qsizetype size = 8;
    while (size < 2 * columns.size())
        size *= 2;
    _slots.fill(0, size);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const qsizetype mask = size - 1;
        for (qsizetype slot = qsizetype(qHash(QStringView(columns.at(i)))) & mask;; slot = (slot + 1) & mask) {
            const int held = _slots.at(slot);
            if (held == 0) {
                _slots[slot] = int(i + 1);
                break;
            }
            // A repeated name keeps its first column, as a scan of the names would.
            if (_columns.at(held - 1) == columns.at(i))
                break;
        }
    }
}

qsizetype SqlColumnIndex::indexOf(QStringView column) const
{
    const qsizetype mask = _slots.size() - 1;
    for (qsizetype slot = qsizetype(qHash(column)) & mask;; slot = (slot + 1) & mask) {
        const int held = _slots.at(slot);
        if (held == 0)
            return -1;
        if (QStringView(_columns.at(held - 1)) == column)
            return held - 1;
    }
}

SqlRow::SqlRow(std::shared_ptr<const QStringList> columns, QList<SqlValue> values)
    : _columns(std::move(columns))
    , _values(std::move(values))
{
    if (_columns)
        _index = std::make_shared<const SqlColumnIndex>(*_columns);
}

SqlRow::SqlRow(std::shared_ptr<const QStringList> columns, std::shared_ptr<const SqlColumnIndex> index,
               QList<SqlValue> values)
    : _columns(std::move(columns))
    , _index(std::move(index))
    , _values(std::move(values))
{
    if (_columns && !_index)
        _index = std::make_shared<const SqlColumnIndex>(*_columns);
}

bool SqlRow::hasColumn(QStringView column) const
{
    return _index && _index->indexOf(column) >= 0;
}

const SqlValue& SqlRow::value(QStringView column) const
{
    const qsizetype index = _index ? _index->indexOf(column) : -1;
    if (index < 0 || index >= _values.size())
        throw std::out_of_range("no column \"" + column.toString().toStdString() + "\" in this row");
    return _values.at(index);
}

} // namespace tolvik
