#include "models/tasks/task.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

std::optional<Instant> taskModelTime(const Json& value, std::string_view key)
{
    const std::optional<QString> text = JsonRead::text(value, key);
    return text ? parseIsoLenient(*text) : std::nullopt;
}

} // namespace

std::optional<Task> Task::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    Task task;
    task.id = JsonRead::text(value, "id").value_or(QString());
    if (task.id.isEmpty())
        return std::nullopt;
    task.title = JsonRead::text(value, "title").value_or(QString());
    task.teamId = JsonRead::text(value, "team_id").value_or(QString());
    task.deletedAt = taskModelTime(value, "deleted_at");
    task.isTemplate = JsonRead::boolean(value, "is_template").value_or(false);
    task.updatedAt = taskModelTime(value, "updated_at");
    task.parentIds = JsonRead::stringList(value, "parent_ids");
    return task;
}

} // namespace tolvik
