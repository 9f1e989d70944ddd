#include "models/calendar/calendar_task_drop.h"

#include "utils/json/json.h"

namespace tolvik {

QByteArray calendarTaskDropPayload(const CalendarTaskRef& task, qint64 processId)
{
    Json payload = Json::object();
    payload["id"] = task.id.toStdString();
    payload["title"] = task.title.toStdString();
    payload["pid"] = processId;
    return QByteArray::fromStdString(payload.dump());
}

std::optional<CalendarTaskRef> calendarTaskFromDropPayload(const QByteArray& payload, qint64 processId)
{
    const Json json = Json::parse(payload.toStdString(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto pid = json.find("pid");
    const auto id = json.find("id");
    const auto title = json.find("title");
    if (pid == json.end() || !pid->is_number_integer() || pid->get<qint64>() != processId)
        return std::nullopt;
    if (id == json.end() || !id->is_string() || title == json.end() || !title->is_string())
        return std::nullopt;
    CalendarTaskRef task{QString::fromStdString(id->get<std::string>()), QString::fromStdString(title->get<std::string>())};
    if (task.id.isEmpty())
        return std::nullopt;
    return task;
}

} // namespace tolvik
