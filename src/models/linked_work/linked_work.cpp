#include "models/linked_work/linked_work.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <cmath>
#include <limits>

namespace tolvik {

namespace {

// The string itself, else the value's text (42 -> "42"); "" when absent or null.
QString linkedWorkTextForm(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return {};
    if (value->is_string())
        return QString::fromStdString(value->get<std::string>());
    return displayText(*value);
}

std::optional<QString> linkedWorkNonEmpty(const Json& json, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(json, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// A JSON number as an integer (fractions cut toward zero), else 0.
int linkedWorkCount(const Json& json, std::string_view key)
{
    const std::optional<qint64> value = JsonRead::checkedInteger(
        json, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), JsonRead::OutOfRange::clamp);
    return value ? int(*value) : 0;
}

QList<LinkedWorkItem> linkedWorkItems(const Json& json, std::string_view key)
{
    QList<LinkedWorkItem> items;
    for (const Json& row : JsonRead::objectList(json, key))
        items.append(LinkedWorkItem::fromJson(row));
    return items;
}

} // namespace

LinkedWorkItem LinkedWorkItem::fromJson(const Json& json)
{
    LinkedWorkItem item;
    const std::optional<QString> kind = JsonRead::text(json, "kind");
    item.kind = kind == QStringLiteral("document") ? QStringLiteral("document") : QStringLiteral("task");
    item.id = linkedWorkTextForm(json, "id");
    item.title = linkedWorkTextForm(json, "title");
    item.status = linkedWorkNonEmpty(json, "status");
    item.updatedAt = linkedWorkNonEmpty(json, "updated_at");
    if (const Json* via = JsonRead::field(json, "via")) {
        if (!via->is_array())
            throw LinkedWorkDecodeError("linked work: \"via\" is not a list");
        for (const Json& step : *via)
            item.via.append(step.is_string() ? QString::fromStdString(step.get<std::string>()) : displayText(step));
    }
    item.assigneeName = linkedWorkNonEmpty(json, "assignee_name");
    item.dueDate = linkedWorkNonEmpty(json, "due_date");
    item.callRole = linkedWorkNonEmpty(json, "call_role");
    item.callAt = linkedWorkNonEmpty(json, "call_at");
    return item;
}

LinkedGoal LinkedGoal::fromJson(const Json& json)
{
    LinkedGoal goal;
    goal.id = linkedWorkTextForm(json, "id");
    goal.title = linkedWorkTextForm(json, "title");
    goal.status = linkedWorkNonEmpty(json, "status");
    goal.done = linkedWorkCount(json, "done");
    goal.total = linkedWorkCount(json, "total");
    return goal;
}

QList<LinkedWorkItem> RoomLinkedWork::documents() const
{
    QList<LinkedWorkItem> out;
    for (const LinkedWorkItem& item : items)
        if (item.isDocument())
            out.append(item);
    return out;
}

QList<LinkedWorkItem> RoomLinkedWork::tasks() const
{
    QList<LinkedWorkItem> out;
    for (const LinkedWorkItem& item : items)
        if (!item.isDocument())
            out.append(item);
    return out;
}

RoomLinkedWork RoomLinkedWork::fromJson(const Json& json)
{
    RoomLinkedWork work;
    work.items = linkedWorkItems(json, "items");
    work.hasMore = JsonRead::boolean(json, "has_more").value_or(false);
    return work;
}

DocumentLinkedWork DocumentLinkedWork::fromJson(const Json& json)
{
    DocumentLinkedWork work;
    work.roomId = linkedWorkNonEmpty(json, "room_id");
    for (const Json& row : JsonRead::objectList(json, "goals"))
        work.goals.append(LinkedGoal::fromJson(row));
    work.tasks = linkedWorkItems(json, "tasks");
    work.moreTasks = linkedWorkCount(json, "more_tasks");
    work.doneTaskCount = linkedWorkCount(json, "done_task_count");
    work.pages = linkedWorkItems(json, "pages");
    work.morePages = linkedWorkCount(json, "more_pages");
    return work;
}

} // namespace tolvik
