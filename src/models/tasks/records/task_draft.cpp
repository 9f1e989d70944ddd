#include "models/tasks/records/task_draft.h"

#include "models/linked_work/entity_draft.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <type_traits>

namespace tolvik {

namespace task_draft_detail {

// A list's elements as ids; a non-text element by its text form (1 -> "1").
std::optional<QStringList> draftIdList(const Json& snapshot, std::string_view key)
{
    const Json* value = JsonRead::field(snapshot, key);
    if (!value || !value->is_array())
        return std::nullopt;
    QStringList ids;
    for (const Json& element : *value)
        ids.append(element.is_string() ? *JsonRead::text(element) : displayText(element));
    return ids;
}

// A date-time; text that does not parse counts as missing.
std::optional<Instant> draftTime(const Json& snapshot, std::string_view key)
{
    const std::optional<QString> text = JsonRead::text(snapshot, key);
    return text ? parseIsoLenient(*text) : std::nullopt;
}

bool draftClears(const Json& snapshot, std::string_view key)
{
    return snapshot.is_object() && snapshot.contains(key) && snapshot[std::string(key)].is_null();
}

} // namespace task_draft_detail

const QStringList& draftableTaskKeys()
{
    static const QStringList keys{
        QStringLiteral("title"),          QStringLiteral("description"),  QStringLiteral("quest_document"),
        QStringLiteral("key_results"),    QStringLiteral("status"),       QStringLiteral("priority"),
        QStringLiteral("planning_role"),  QStringLiteral("estimated_hours"), QStringLiteral("due_date"),
        QStringLiteral("start_date"),     QStringLiteral("depends_on"),   QStringLiteral("blocks"),
        QStringLiteral("attached_document_ids"),
    };
    return keys;
}

Task taskWithDraft(const Task& task, const EntityDraft& draft)
{
    namespace d = task_draft_detail;
    const Json& snapshot = draft.snapshot;
    TaskChanges changes;
    changes.title = JsonRead::text(snapshot, "title");
    changes.description = JsonRead::text(snapshot, "description");
    changes.questDocument = JsonRead::text(snapshot, "quest_document");
    changes.keyResults = JsonRead::text(snapshot, "key_results");
    if (const auto status = JsonRead::text(snapshot, "status"))
        changes.status = taskStatusFromString(*status);
    if (const auto priority = JsonRead::text(snapshot, "priority"))
        changes.priority = taskPriorityFromString(*priority);
    if (const auto role = JsonRead::text(snapshot, "planning_role"))
        changes.planningRole = taskPlanningRoleFromString(*role);
    changes.estimatedHours = JsonRead::number(snapshot, "estimated_hours");
    changes.dueDate = d::draftTime(snapshot, "due_date");
    changes.startDate = d::draftTime(snapshot, "start_date");
    changes.dependsOn = d::draftIdList(snapshot, "depends_on");
    changes.blocks = d::draftIdList(snapshot, "blocks");
    changes.attachedDocumentIds = d::draftIdList(snapshot, "attached_document_ids");
    changes.clearPlanningRole = d::draftClears(snapshot, "planning_role");
    changes.clearEstimatedHours = d::draftClears(snapshot, "estimated_hours");
    changes.clearDueDate = d::draftClears(snapshot, "due_date");
    changes.clearStartDate = d::draftClears(snapshot, "start_date");
    return task.copyWith(changes);
}

Json taskDraftChanges(const TaskPatchMap& changes)
{
    const QStringList& draftable = draftableTaskKeys();
    Json out = Json::object();
    for (const auto& [key, value] : changes) {
        if (!draftable.contains(key))
            continue;
        const std::string name = key.toStdString();
        std::visit(
            [&out, &name](const auto& held) {
                using Held = std::decay_t<decltype(held)>;
                if constexpr (std::is_same_v<Held, Json>)
                    out[name] = held;
                else if constexpr (std::is_same_v<Held, Instant>)
                    out[name] = formatWireTime(held).toStdString();
                else if constexpr (std::is_same_v<Held, TaskStatus> || std::is_same_v<Held, TaskPriority>
                                   || std::is_same_v<Held, TaskVisibility>)
                    out[name] = wireValue(held).toStdString();
                else
                    out[name] = taskPatchToJson(TaskPatchMap{{QString::fromStdString(name), held}})[name];
            },
            value);
    }
    return out;
}

} // namespace tolvik
