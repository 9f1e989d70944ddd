#include "models/tasks/editor/task_relations.h"

#include "models/tasks/records/task.h"

#include <algorithm>

namespace tolvik {

const QList<TaskRelation>& taskRelations()
{
    static const QList<TaskRelation> relations{
        {QStringLiteral("depends_on"), QStringLiteral("Depends on"), false},
        {QStringLiteral("blocks"), QStringLiteral("Blocks"), true},
    };
    return relations;
}

const QStringList& taskRelationIds(const Task& task, const QString& wireKey)
{
    return wireKey == QLatin1String("blocks") ? task->blocks : task->dependsOn;
}

QStringList linkedTaskIds(const Task& task)
{
    QStringList ids;
    QSet<QString> seen;
    for (const QStringList* list : {&task->dependsOn, &task->blocks}) {
        for (const QString& id : *list) {
            if (!seen.contains(id)) {
                seen.insert(id);
                ids.append(id);
            }
        }
    }
    return ids;
}

QString linkedIdsKey(QStringList ids)
{
    std::sort(ids.begin(), ids.end());
    return ids.join(QLatin1Char(','));
}

QStringList missingLinkedIds(const QStringList& ids, const QHash<QString, QString>& known)
{
    QStringList missing;
    for (const QString& id : ids) {
        if (!known.contains(id))
            missing.append(id);
    }
    return missing;
}

QString relationChipText(const std::optional<QString>& title, bool loading)
{
    if (title)
        return title->isEmpty() ? QStringLiteral("Untitled") : *title;
    return loading ? QStringLiteral("Loading\u2026") : QStringLiteral("Unavailable task");
}

std::optional<QStringList> relationWith(const QStringList& ids, const QString& id)
{
    if (ids.contains(id))
        return std::nullopt;
    QStringList next = ids;
    next.append(id);
    return next;
}

QStringList relationWithout(const QStringList& ids, const QString& id)
{
    QStringList next = ids;
    next.removeAll(id);
    return next;
}

Json relationIdsJson(const QStringList& ids)
{
    Json list = Json::array();
    for (const QString& id : ids)
        list.push_back(id.toStdString());
    return list;
}

} // namespace tolvik
