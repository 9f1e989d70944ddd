#include "database/sql_rows.h"

#include <stdexcept>

namespace tolvik {

SqlRow::SqlRow(std::shared_ptr<const QStringList> columns, QList<SqlValue> values)
    : _columns(std::move(columns))
    , _values(std::move(values))
{
}

bool SqlRow::hasColumn(QStringView column) const
{
    return _columns && _columns->contains(column);
}

const SqlValue& SqlRow::value(QStringView column) const
{
    const qsizetype index = _columns ? _columns->indexOf(column) : -1;
    if (index < 0 || index >= _values.size())
        throw std::out_of_range("no column \"" + column.toString().toStdString() + "\" in this row");
    return _values.at(index);
}

} // namespace tolvik
