#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <compare>
#include <initializer_list>

namespace tolvik {

// The key of a set of tasks: the ids without duplicates, sorted, so that the same set given in
// any order or with repeats selects the same holder.
class TaskIds
{
public:
    TaskIds() = default;
    explicit TaskIds(const QStringList& ids);
    explicit TaskIds(const QSet<QString>& ids);
    TaskIds(std::initializer_list<QString> ids);

    const QStringList& ids() const { return _ids; }
    bool isEmpty() const { return _ids.isEmpty(); }
    bool contains(const QString& taskId) const;

    // "TaskIds(a,b)".
    QString toString() const;
    bool operator==(const TaskIds&) const = default;
    // Keys of holder tables are ordered.
    std::weak_ordering operator<=>(const TaskIds& other) const;

private:
    QStringList _ids;
};

size_t qHash(const TaskIds& key, size_t seed = 0);

} // namespace tolvik
