#include "models/tasks/records/task_ids.h"

#include <QHashFunctions>

#include <algorithm>

namespace tolvik {

namespace {

QStringList taskIdsSortedUnique(QStringList ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace

TaskIds::TaskIds(const QStringList& ids) : _ids(taskIdsSortedUnique(ids)) {}

TaskIds::TaskIds(const QSet<QString>& ids) : _ids(taskIdsSortedUnique(QStringList(ids.begin(), ids.end()))) {}

TaskIds::TaskIds(std::initializer_list<QString> ids) : _ids(taskIdsSortedUnique(QStringList(ids))) {}

bool TaskIds::contains(const QString& taskId) const
{
    return std::binary_search(_ids.cbegin(), _ids.cend(), taskId);
}

QString TaskIds::toString() const
{
    return QStringLiteral("TaskIds(") + _ids.join(QLatin1Char(',')) + QStringLiteral(")");
}

std::weak_ordering TaskIds::operator<=>(const TaskIds& other) const
{
    if (_ids < other._ids)
        return std::weak_ordering::less;
    if (other._ids < _ids)
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

size_t qHash(const TaskIds& key, size_t seed)
{
    return qHashRange(key.ids().cbegin(), key.ids().cend(), seed);
}

} // namespace tolvik
