#include "models/stages/blocker.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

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

void putBlockerText(Json& json, const char* key, const std::optional<QString>& text)
{
    if (text)
        json[key] = *text;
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
    blocker.taskTitle = blockerText(value, "task_title");
    blocker.reason = JsonRead::text(value, "reason").value_or(QString()).trimmed();
    if (const Json* refs = JsonRead::field(value, "refs"))
        blocker.refs = WorkRef::listFrom(*refs);
    blocker.waitsOnTask = JsonRead::boolean(value, "waits_on_task") == true;
    blocker.canEdit = JsonRead::boolean(value, "can_edit") == true;
    blocker.recheckAt = blockerText(value, "recheck_at");
    blocker.remindersSent = JsonRead::truncatedInteger(value, "reminders_sent").value_or(0);
    blocker.createdBy = blockerText(value, "created_by");
    blocker.createdAt = blockerText(value, "created_at");
    blocker.clearedAt = blockerText(value, "cleared_at");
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
    putBlockerText(json, "task_title", taskTitle);
    json["reason"] = reason;
    Json list = Json::array();
    for (const WorkRef& ref : refs)
        list.push_back(ref.toJson());
    json["refs"] = std::move(list);
    json["waits_on_task"] = waitsOnTask;
    json["can_edit"] = canEdit;
    putBlockerText(json, "recheck_at", recheckAt);
    json["reminders_sent"] = remindersSent;
    putBlockerText(json, "created_by", createdBy);
    putBlockerText(json, "created_at", createdAt);
    putBlockerText(json, "cleared_at", clearedAt);
    return json;
}

QList<WorkRef> Blocker::waitsOn() const
{
    QList<WorkRef> waited;
    for (const WorkRef& ref : refs)
        if (ref.rel != WorkRefRel::clearedBy)
            waited.append(ref);
    return waited;
}

size_t qHash(const Blocker& blocker, size_t seed)
{
    return qHashMulti(seed, blocker.id, blocker.taskId, QByteArray::fromStdString(blocker.toJson().dump()));
}

bool isPendingBlocker(const Blocker& blocker)
{
    return blocker.id.startsWith(QLatin1String(kPendingBlockerPrefix));
}

BlockerWrite BlockerWrite::fromJson(const Json& answer)
{
    BlockerWrite write;
    if (!answer.is_object())
        return write;
    if (const Json* blocker = JsonRead::field(answer, "blocker"))
        write.blocker = Blocker::tryParse(*blocker);
    if (!write.blocker)
        write.blocker = Blocker::tryParse(answer);
    write.isBlocked = JsonRead::boolean(answer, "is_blocked");
    return write;
}

BlockerTask BlockerTask::fromJson(const Json& answer)
{
    BlockerTask result;
    result.write = BlockerWrite::fromJson(answer);
    const Json* created = JsonRead::field(answer, "created_task");
    if (!created)
        created = JsonRead::field(answer, "task");
    if (created)
        result.createdTaskId = JsonRead::text(*created, "id");
    if (!result.createdTaskId && result.write.blocker) {
        for (const WorkRef& ref : result.write.blocker->refs) {
            if (ref.kind == WorkRefKind::task) {
                result.createdTaskId = ref.id;
                break;
            }
        }
    }
    return result;
}

} // namespace tolvik
