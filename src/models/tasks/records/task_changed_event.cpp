#include "models/tasks/records/task_changed_event.h"

#include "utils/json/json.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

// Text or null; any other value refuses the whole entry.
enum class TaskChangedEventField { absent, text, refused };

TaskChangedEventField taskChangedEventText(const Json& data, const char* key, QString& out)
{
    const auto it = data.find(key);
    if (it == data.end() || it->is_null())
        return TaskChangedEventField::absent;
    if (!it->is_string())
        return TaskChangedEventField::refused;
    out = it->get<QString>();
    return TaskChangedEventField::text;
}

std::optional<QString> taskChangedEventOptionalText(const Json& data, const char* key)
{
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string())
        return std::nullopt;
    return it->get<QString>();
}

QString taskChangedEventElementText(const Json& value)
{
    return value.is_string() ? value.get<QString>() : displayText(value);
}

} // namespace

std::optional<TaskChangedEvent> TaskChangedEvent::fromData(const Json& data)
{
    if (!data.is_object())
        return std::nullopt;
    TaskChangedEvent event;
    const TaskChangedEventField id = taskChangedEventText(data, "task_id", event.taskId);
    const TaskChangedEventField action = taskChangedEventText(data, "action", event.action);
    if (id == TaskChangedEventField::refused || action == TaskChangedEventField::refused)
        return std::nullopt;
    if (event.taskId.isEmpty() || event.action.isEmpty())
        return std::nullopt;
    if (const auto at = taskChangedEventOptionalText(data, "updated_at"))
        event.updatedAt = parseIsoLenient(*at);
    if (const auto links = data.find("parent_link_ids"); links != data.end() && links->is_array()) {
        // A null entry names no link; it would otherwise read as the id "null".
        for (const Json& link : *links) {
            if (!link.is_null())
                event.parentLinkIds.append(taskChangedEventElementText(link));
        }
    }
    event.teamId = taskChangedEventOptionalText(data, "team_id");
    event.actorId = taskChangedEventOptionalText(data, "actor_id");
    return event;
}

} // namespace tolvik
