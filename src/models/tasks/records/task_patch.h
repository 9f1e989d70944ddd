#pragma once

#include "models/tasks/records/task.h"
#include "models/wallet/reward_config.h"
#include "models/wallet/reward_effect.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>
#include <variant>

namespace tolvik {

// One value of a task edit: plain JSON (null, text, numbers, flags, lists, maps), or a
// typed value the record holds.
using TaskPatchValue =
    std::variant<Json, TaskStatus, TaskPriority, TaskVisibility, Instant, QList<RewardEffect>, RewardConfig>;

// A task edit: field key to new value, in insertion order; a key occurs once.
class TaskPatchMap
{
public:
    using Entry = std::pair<QString, TaskPatchValue>;

    TaskPatchMap() = default;
    // A repeated key keeps its first place and takes the later value.
    TaskPatchMap(std::initializer_list<Entry> entries);

    // Replaces the value in place, or appends the key.
    void set(const QString& key, TaskPatchValue value);
    const TaskPatchValue* find(const QString& key) const;
    bool contains(const QString& key) const { return find(key) != nullptr; }
    QStringList keys() const;
    qsizetype size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }
    const QList<Entry>& entries() const { return _entries; }
    QList<Entry>::const_iterator begin() const { return _entries.cbegin(); }
    QList<Entry>::const_iterator end() const { return _entries.cend(); }

    bool operator==(const TaskPatchMap&) const = default;

private:
    QList<Entry> _entries;
};

// The canonical (snake_case API) key of a field key: its alias, or the key itself.
QString canonicalTaskField(const QString& key);
// The patch with canonical keys, in order; a field given under both keys keeps the first
// place and the later value.
TaskPatchMap canonicalTaskPatch(const TaskPatchMap& patch);
// A new task with the patch's fields of local meaning applied in order; others skipped.
Task applyTaskPatch(const Task& task, const TaskPatchMap& patch);
// The task's current value of a field (canonical key or not); a JSON null for a key
// without local meaning or an absent value.
TaskPatchValue taskFieldValue(const Task& task, const QString& key);
// The current value of every key of the canonical patch, in order.
TaskPatchMap taskPatchBefore(const Task& task, const TaskPatchMap& patch);
// The PUT body: canonical keys; enumerations as wire values, times as UTC ISO-8601 with
// fractional seconds and "Z"; nulls kept (they clear the field).
Json taskPatchToJson(const TaskPatchMap& patch);

} // namespace tolvik
