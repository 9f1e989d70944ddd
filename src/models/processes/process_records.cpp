#include "models/processes/process_records.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <tuple>

namespace tolvik {

namespace process_subject {

QString name(ProcessSubject subject)
{
    switch (subject) {
    case ProcessSubject::task:
        return QStringLiteral("task");
    case ProcessSubject::room:
        return QStringLiteral("room");
    case ProcessSubject::team:
        return QStringLiteral("team");
    }
    return QStringLiteral("task");
}

std::optional<ProcessSubject> tryParse(const QString& value)
{
    for (ProcessSubject subject : {ProcessSubject::task, ProcessSubject::room, ProcessSubject::team}) {
        if (name(subject) == value)
            return subject;
    }
    return std::nullopt;
}

QString idKey(ProcessSubject subject)
{
    return name(subject) + QStringLiteral("_id");
}

} // namespace process_subject

std::optional<ProcessFollower> ProcessFollower::tryParse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> subjectName = JsonRead::text(value, "subject");
    const std::optional<ProcessSubject> subject = subjectName ? process_subject::tryParse(*subjectName) : std::nullopt;
    const std::optional<QString> subjectId = JsonRead::text(value, "subject_id");
    if (!subject || !subjectId)
        return std::nullopt;
    ProcessFollower follower;
    follower.subject = *subject;
    follower.subjectId = *subjectId;
    const std::optional<QString> title = JsonRead::text(value, "title");
    if (title && !title->isEmpty())
        follower.title = title;
    return follower;
}

Json ProcessFollower::toJson() const
{
    Json json = Json::object();
    json["subject"] = process_subject::name(subject);
    json["subject_id"] = subjectId;
    json["title"] = record_json::textOrNull(title);
    return json;
}

QString ProcessFollower::key() const
{
    return process_subject::name(subject) + QLatin1Char(':') + subjectId;
}

namespace {

std::optional<Instant> processRecordsTime(const Json& object, std::string_view key)
{
    const std::optional<QString> text = record_json::optionalText(object, key, "process");
    return text ? parseIsoLenient(*text) : std::nullopt;
}

} // namespace

ProcessDocument ProcessDocument::fromJson(const Json& value)
{
    const Json& object = record_json::requireObject(value);
    ProcessDocument process;
    process.id = record_json::requiredText(object, "id", "process");
    process.title = JsonRead::text(object, "title").value_or(QString());
    process.description = record_json::optionalText(object, "description", "process").value_or(QString());
    process.visibility =
        record_json::optionalText(object, "visibility", "process").value_or(QStringLiteral("private"));
    process.status = record_json::optionalText(object, "status", "process");
    process.ownerId = record_json::optionalText(object, "owner_id", "process").value_or(QString());
    process.teamId = record_json::optionalText(object, "team_id", "process").value_or(QString());
    process.updatedAt = processRecordsTime(object, "updated_at");
    if (const Json* followers = JsonRead::field(object, "followed_by"); followers && followers->is_array()) {
        for (const Json& entry : *followers) {
            if (std::optional<ProcessFollower> follower = ProcessFollower::tryParse(entry))
                process.followedBy.append(*follower);
        }
    }
    process.via = JsonRead::text(object, "via");
    process.linkedSubjectId = JsonRead::text(object, "linked_subject_id");
    return process;
}

Json ProcessDocument::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["entity_id"] = entityId();
    json["title"] = title;
    json["description"] = description;
    json["visibility"] = visibility;
    json["status"] = record_json::textOrNull(status);
    json["owner_id"] = ownerId;
    json["team_id"] = teamId;
    json["updated_at"] = updatedAt ? Json(formatWireTime(*updatedAt)) : Json(nullptr);
    Json followers = Json::array();
    for (const ProcessFollower& follower : followedBy)
        followers.push_back(follower.toJson());
    json["followed_by"] = std::move(followers);
    if (via)
        json["via"] = *via;
    if (linkedSubjectId)
        json["linked_subject_id"] = *linkedSubjectId;
    return json;
}

ProcessDocument ProcessDocument::copyWith(std::optional<QList<ProcessFollower>> newFollowedBy,
                                          std::optional<QString> newVia,
                                          std::optional<QString> newLinkedSubjectId) const
{
    ProcessDocument copy = *this;
    if (newFollowedBy)
        copy.followedBy = std::move(*newFollowedBy);
    if (newVia)
        copy.via = std::move(newVia);
    if (newLinkedSubjectId)
        copy.linkedSubjectId = std::move(newLinkedSubjectId);
    return copy;
}

QList<ProcessDocument> processDocumentsFromJson(const Json& list)
{
    QList<ProcessDocument> processes;
    if (!list.is_array())
        return processes;
    for (const Json& item : list) {
        if (item.is_object())
            processes.append(ProcessDocument::fromJson(item));
    }
    return processes;
}

namespace {

const Json& processRecordsListOf(const Json& object, std::string_view key)
{
    static const Json empty = Json::array();
    const Json* list = JsonRead::field(object, key);
    return list ? *list : empty;
}

} // namespace

ProcessPage ProcessPage::fromJson(const Json& value)
{
    const Json& object = record_json::requireObject(value);
    ProcessPage page;
    page.items = processDocumentsFromJson(processRecordsListOf(object, "items"));
    page.nextCursor = record_json::optionalText(object, "next_cursor", "process page");
    return page;
}

ProcessesForWork ProcessesForWork::fromJson(const Json& value)
{
    const Json& object = record_json::requireObject(value);
    ProcessesForWork forWork;
    forWork.follows = processDocumentsFromJson(processRecordsListOf(object, "follows"));
    forWork.team = processDocumentsFromJson(processRecordsListOf(object, "team"));
    return forWork;
}

Json ProcessesForWork::toJson() const
{
    Json follows = Json::array();
    for (const ProcessDocument& process : this->follows)
        follows.push_back(process.toJson());
    Json teamList = Json::array();
    for (const ProcessDocument& process : team)
        teamList.push_back(process.toJson());
    Json json = Json::object();
    json["follows"] = std::move(follows);
    json["team"] = std::move(teamList);
    return json;
}

ProcessWork ProcessWork::forTask(QString taskId, QStringList parentIds)
{
    ProcessWork work;
    work.taskId = std::move(taskId);
    work.parentIds = std::move(parentIds);
    return work;
}

ProcessWork ProcessWork::forRoom(QString roomId)
{
    ProcessWork work;
    work.roomId = std::move(roomId);
    return work;
}

QString ProcessWork::key() const
{
    return process_subject::name(subject()) + QLatin1Char(':') + id();
}

bool ProcessWork::operator<(const ProcessWork& other) const
{
    return std::tie(taskId, roomId, parentIds) < std::tie(other.taskId, other.roomId, other.parentIds);
}

} // namespace tolvik
