#include "models/stages/blocker.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QHashFunctions>

namespace tolvik {
namespace {

std::optional<QString> blockerText(const Json& value, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(value, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<Instant> blockerTime(const Json& value, std::string_view key)
{
    const std::optional<QString> text = JsonRead::text(value, key);
    return text ? parseIsoLenient(*text) : std::nullopt;
}

Json blockerTimeJson(const std::optional<Instant>& time)
{
    return time ? Json(formatWireTime(*time)) : Json();
}

} // namespace

std::optional<Blocker> Blocker::tryParse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> id = blockerText(value, "id");
    const std::optional<QString> taskId = blockerText(value, "task_id");
    if (!id || !taskId)
        return std::nullopt;
    Blocker blocker;
    blocker.id = *id;
    blocker.taskId = *taskId;
    blocker.taskTitle = JsonRead::text(value, "task_title");
    blocker.reason = JsonRead::text(value, "reason").value_or(QString()).trimmed();
    if (const Json* refs = JsonRead::field(value, "refs"); refs && refs->is_array())
        blocker.refs = *refs;
    blocker.waitsOnTask = JsonRead::boolean(value, "waits_on_task") == true;
    blocker.canEdit = JsonRead::boolean(value, "can_edit") == true;
    blocker.recheckAt = blockerTime(value, "recheck_at");
    blocker.remindersSent = JsonRead::integer(value, "reminders_sent").value_or(0);
    blocker.createdBy = JsonRead::text(value, "created_by");
    blocker.createdAt = blockerTime(value, "created_at");
    blocker.clearedAt = blockerTime(value, "cleared_at");
    return blocker;
}

QList<Blocker> Blocker::listFrom(const Json& value)
{
    QList<Blocker> blockers;
    if (!value.is_array())
        return blockers;
    for (const Json& item : value)
        if (std::optional<Blocker> blocker = tryParse(item))
            blockers.append(std::move(*blocker));
    return blockers;
}

Json Blocker::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["task_id"] = taskId;
    json["task_title"] = taskTitle ? Json(*taskTitle) : Json();
    json["reason"] = reason;
    json["refs"] = refs;
    json["waits_on_task"] = waitsOnTask;
    json["can_edit"] = canEdit;
    json["recheck_at"] = blockerTimeJson(recheckAt);
    json["reminders_sent"] = remindersSent;
    json["created_by"] = createdBy ? Json(*createdBy) : Json();
    json["created_at"] = blockerTimeJson(createdAt);
    json["cleared_at"] = blockerTimeJson(clearedAt);
    return json;
}

size_t qHash(const Blocker& blocker, size_t seed)
{
    seed = qHashMulti(seed, blocker.id, blocker.taskId, blocker.taskTitle.value_or(QString()), blocker.reason,
                      blocker.waitsOnTask, blocker.canEdit, blocker.remindersSent,
                      QByteArray::fromStdString(blocker.refs.dump()));
    for (const std::optional<Instant>& time : {blocker.recheckAt, blocker.createdAt, blocker.clearedAt})
        seed = qHashMulti(seed, time.has_value(), time ? time->micros() : 0);
    return seed;
}

} // namespace tolvik
