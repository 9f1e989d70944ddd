#pragma once

#include "utils/json/json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class Task;

// One dependency relation of a task.
struct TaskRelation
{
    QString wireKey; // "depends_on", "blocks"
    QString label;   // "Depends on", "Blocks"
    bool warn = false;
};
// "Depends on", then "Blocks".
const QList<TaskRelation>& taskRelations();
// The task's ids of the relation.
const QStringList& taskRelationIds(const Task& task, const QString& wireKey);

// dependsOn then blocks, without repeats.
QStringList linkedTaskIds(const Task& task);
// The ids sorted and joined by "," (names one set of ids to fetch).
QString linkedIdsKey(QStringList ids);
// The ids not in `known`, in order.
QStringList missingLinkedIds(const QStringList& ids, const QHash<QString, QString>& known);
// A chip's text: the title ("Untitled" when empty), "Loading…" while titles load, else
// "Unavailable task".
QString relationChipText(const std::optional<QString>& title, bool loading);
// The list after a pick: none when it holds the id already (nothing is written).
std::optional<QStringList> relationWith(const QStringList& ids, const QString& id);
QStringList relationWithout(const QStringList& ids, const QString& id);
// The ids as the relation's wire value (a JSON list of texts).
Json relationIdsJson(const QStringList& ids);

} // namespace tolvik
