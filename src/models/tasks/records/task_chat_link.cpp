#include "models/tasks/records/task_chat_link.h"

#include "models/tasks/records/task.h"
#include "models/tasks/records/task_json_read.h"
#include "utils/json/json.h"

namespace tolvik {

TaskChatLink TaskChatLink::fromJson(const Json& value)
{
    if (!value.is_object())
        task_json::throwType("task chat link", "a map");
    const auto at = [&value](std::string_view key) { return task_json::field(value, key); };
    TaskChatLink link;
    link.taskId = task_json::requiredText(at("task_id"), "task_id");
    link.chatRoomId = task_json::requiredText(at("chat_room_id"), "chat_room_id");
    link.role = task_json::textOr(at("role"), "role", QStringLiteral("related"));
    link.createdBy = task_json::optionalText(at("created_by"), "created_by");
    link.createdAt = task_json::lenientTime(at("created_at"), "created_at");
    link.source = task_json::textOr(at("source"), "source", QStringLiteral("link"));
    if (const Json* kind = at("kind"); kind && kind->is_string()) {
        const QString text = kind->get<QString>();
        if (text == QLatin1String("call") || text == QLatin1String("email"))
            link.kind = text;
    }
    return link;
}

Json TaskChatLink::toJson() const
{
    Json json = Json::object();
    json["task_id"] = taskId;
    json["chat_room_id"] = chatRoomId;
    json["role"] = role;
    json["created_by"] = task_json::textOrNull(createdBy);
    json["created_at"] = task_json::timeOrNull(createdAt);
    json["source"] = source;
    json["kind"] = task_json::textOrNull(kind);
    return json;
}

} // namespace tolvik
