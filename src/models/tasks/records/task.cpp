#include "models/tasks/records/task.h"

#include "models/tasks/records/task_json_read.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"

#include <QHashFunctions>

#include <array>
#include <functional>

namespace tolvik {
namespace {


struct TaskModelName
{
    const char* wire;
    const char* display;
};

constexpr std::array<TaskModelName, 2> kTaskVisibilityNames = {{{"private", "Draft"}, {"team", "Team"}}};
constexpr std::array<TaskModelName, 4> kTaskZoomNames = {
    {{"day", "1 Day"}, {"week", "Week"}, {"month", "Month"}, {"quarter", "Quarter"}}};
constexpr std::array<const char*, 4> kTaskPlanningRoles = {"goal", "strategy", "milestone", "project"};
constexpr std::array<const char*, 2> kTaskFollowLocks = {"owner", "assignee"};
constexpr std::array<TaskModelName, 5> kTaskMirroredFields = {{{"title", "title"},
                                                              {"description", "description"},
                                                              {"status", "status"},
                                                              {"priority", "priority"},
                                                              {"due_date", "due date"}}};

template<typename E, std::size_t N>
std::optional<E> taskModelFromWire(const std::array<TaskModelName, N>& names, QStringView wire)
{
    for (std::size_t i = 0; i < N; ++i)
        if (wire == QLatin1String(names[i].wire))
            return static_cast<E>(i);
    return std::nullopt;
}

template<typename E, std::size_t N>
std::optional<E> taskModelFromWire(const std::array<const char*, N>& names, QStringView wire)
{
    for (std::size_t i = 0; i < N; ++i)
        if (wire == QLatin1String(names[i]))
            return static_cast<E>(i);
    return std::nullopt;
}

// Maps compare by content, whatever order their keys came in.
bool taskModelSameJson(const Json& a, const Json& b)
{
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !taskModelSameJson(*it, *other))
                return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!taskModelSameJson(a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

size_t taskModelJsonHash(const Json& value, size_t seed)
{
    switch (value.type()) {
    case Json::value_t::object: {
        size_t entries = 0;
        for (auto it = value.begin(); it != value.end(); ++it)
            entries += qHashMulti(0, QByteArrayView(it.key().data(), qsizetype(it.key().size())),
                                  taskModelJsonHash(*it, 0));
        return qHashMulti(seed, 'o', value.size(), entries);
    }
    case Json::value_t::array:
        seed = qHashMulti(seed, 'a');
        for (const Json& item : value)
            seed = taskModelJsonHash(item, seed);
        return seed;
    case Json::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        return qHash(QByteArrayView(text.data(), qsizetype(text.size())), seed);
    }
    case Json::value_t::boolean:
        return qHashMulti(seed, 'b', value.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        // 1 and 1.0 are equal JSON values.
        return qHashMulti(seed, 'n', value.get<double>());
    default:
        return qHashMulti(seed, 'z');
    }
}

const Json& taskModelEmptyObject()
{
    static const Json empty = Json::object();
    return empty;
}

template<typename T>
QList<T> taskModelObjectList(const Json* value, std::string_view key, T (*read)(const Json&))
{
    QList<T> items;
    if (!value)
        return items;
    if (!value->is_array())
        task_json::throwType(key, "a list");
    items.reserve(qsizetype(value->size()));
    for (const Json& item : *value) {
        if (!item.is_object())
            task_json::throwType(key, "a list of maps");
        items.append(read(item));
    }
    return items;
}

Json taskModelIntMapJson(const TaskIntMap& map)
{
    task_json::ObjectWriter json(std::size_t(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        json.add(it.key().toStdString(), it.value());
    return json.take();
}

template<typename T>
Json taskModelListJson(const QList<T>& items)
{
    Json list = Json::array();
    for (const T& item : items)
        list.push_back(item.toJson());
    return list;
}

template<typename T>
Json taskModelOptionalJson(const std::optional<T>& value)
{
    return value ? Json(*value) : Json();
}

size_t taskModelTextHash(const std::optional<QString>& text, size_t seed)
{
    return qHashMulti(seed, text.has_value(), text.value_or(QString()));
}

size_t taskModelTimeHash(const std::optional<Instant>& time, size_t seed)
{
    return qHashMulti(seed, time.has_value(), time ? time->micros() : 0);
}

size_t taskModelNumberHash(const std::optional<double>& number, size_t seed)
{
    return qHashMulti(seed, number.has_value(), number.value_or(0));
}

size_t taskModelWholeHash(const std::optional<qint64>& number, size_t seed)
{
    return qHashMulti(seed, number.has_value(), number.value_or(0));
}

template<typename T>
size_t taskModelListHash(const QList<T>& items, size_t seed)
{
    seed = qHashMulti(seed, items.size());
    for (const T& item : items)
        seed = qHash(item, seed);
    return seed;
}

size_t taskModelIntMapHash(const TaskIntMap& map, size_t seed)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        seed = qHashMulti(seed, it.key(), it.value());
    return seed;
}

size_t taskModelParentLinkHash(const TaskParentLink& link, size_t seed)
{
    seed = qHash(link.parentId, seed);
    seed = taskModelTextHash(link.parentTitle, seed);
    seed = qHashMulti(seed, link.parentPlanningRole ? int(*link.parentPlanningRole) : -1);
    seed = taskModelTextHash(link.stageGroup, seed);
    return taskModelTextHash(link.stage, seed);
}

size_t taskModelAttachmentHash(const TaskAttachment& file, size_t seed)
{
    seed = qHashMulti(seed, file.url, file.kind, file.name, file.mimeType, file.source);
    seed = taskModelTextHash(file.sourceMessageId, seed);
    seed = taskModelTextHash(file.sourceBugReportId, seed);
    return taskModelTextHash(file.aiSummary, seed);
}

} // namespace

// ---- enumerations

QString wireValue(TaskVisibility visibility)
{
    return QString::fromLatin1(kTaskVisibilityNames[std::size_t(visibility)].wire);
}

QString wireValue(MissionZoomLevel level)
{
    return QString::fromLatin1(kTaskZoomNames[std::size_t(level)].wire);
}

QString wireValue(TaskPlanningRole role)
{
    return QString::fromLatin1(kTaskPlanningRoles[std::size_t(role)]);
}

QString wireValue(FollowLock lock)
{
    return QString::fromLatin1(kTaskFollowLocks[std::size_t(lock)]);
}

QString wireValue(MirroredTaskField field)
{
    return QString::fromLatin1(kTaskMirroredFields[std::size_t(field)].wire);
}

QString displayName(TaskVisibility visibility)
{
    return QString::fromLatin1(kTaskVisibilityNames[std::size_t(visibility)].display);
}

QString displayName(MissionZoomLevel level)
{
    return QString::fromLatin1(kTaskZoomNames[std::size_t(level)].display);
}

QString sentenceLabel(MirroredTaskField field)
{
    return QString::fromLatin1(kTaskMirroredFields[std::size_t(field)].display);
}

TaskVisibility taskVisibilityFromString(QStringView wire)
{
    return taskModelFromWire<TaskVisibility>(kTaskVisibilityNames, wire).value_or(TaskVisibility::private_);
}

MissionZoomLevel missionZoomLevelFromString(QStringView wire)
{
    return taskModelFromWire<MissionZoomLevel>(kTaskZoomNames, wire).value_or(MissionZoomLevel::day);
}

std::optional<TaskPlanningRole> taskPlanningRoleFromString(QStringView wire)
{
    return taskModelFromWire<TaskPlanningRole>(kTaskPlanningRoles, wire);
}

std::optional<FollowLock> followLockTryParse(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return taskModelFromWire<FollowLock>(kTaskFollowLocks, value.get<QString>());
}

// ---- parts

namespace {

TaskAssignment taskModelAssignment(const Json& value, const std::array<std::string_view, 10>& keys,
                                   std::optional<std::string_view> actorFallback)
{
    if (!value.is_object())
        task_json::throwType("assignment", "a map");
    TaskAssignment assignment;
    assignment.id = task_json::requiredText(task_json::field(value, keys[0]), keys[0]);
    assignment.taskId = task_json::requiredText(task_json::field(value, keys[1]), keys[1]);
    const Json* actor = actorFallback ? task_json::field(value, keys[2], *actorFallback) : task_json::field(value, keys[2]);
    assignment.actorId = task_json::requiredText(actor, keys[2]);
    assignment.isAdmin = task_json::flagOr(task_json::field(value, keys[3]), keys[3], false);
    assignment.role = task_json::optionalText(task_json::field(value, keys[4]), keys[4]);
    assignment.assignedAt = task_json::requiredTime(task_json::field(value, keys[5]), keys[5]);
    assignment.assignedBy = task_json::requiredText(task_json::field(value, keys[6]), keys[6]);
    assignment.actorKind = task_json::optionalText(task_json::field(value, keys[7]), keys[7]);
    assignment.userName = task_json::optionalText(task_json::field(value, keys[8]), keys[8]);
    assignment.userAvatar = task_json::optionalText(task_json::field(value, keys[9]), keys[9]);
    return assignment;
}

} // namespace

TaskAssignment TaskAssignment::fromJson(const Json& value)
{
    static constexpr std::array<std::string_view, 10> keys = {
        "id", "taskId", "actorId", "isAdmin", "role", "assignedAt", "assignedBy", "actorKind", "userName", "userAvatar"};
    return taskModelAssignment(value, keys, std::string_view("userId"));
}

TaskAssignment TaskAssignment::fromDatabaseRow(const Json& value)
{
    static constexpr std::array<std::string_view, 10> keys = {"id",          "task_id",     "actor_id",   "is_admin",
                                                              "role",        "assigned_at", "assigned_by", "actor_kind",
                                                              "user_name",   "user_avatar"};
    return taskModelAssignment(value, keys, std::nullopt);
}

Json TaskAssignment::toJson() const
{
    task_json::ObjectWriter json(10);
    json.add("id", id);
    json.add("taskId", taskId);
    json.add("actorId", actorId);
    json.add("isAdmin", isAdmin);
    json.add("role", task_json::textOrNull(role));
    json.add("assignedAt", task_json::timeOrNull(assignedAt));
    json.add("assignedBy", assignedBy);
    json.add("actorKind", task_json::textOrNull(actorKind));
    json.add("userName", task_json::textOrNull(userName));
    json.add("userAvatar", task_json::textOrNull(userAvatar));
    return json.take();
}

bool TaskAssignment::operator==(const TaskAssignment& other) const
{
    return id == other.id && taskId == other.taskId && actorId == other.actorId && isAdmin == other.isAdmin
           && role == other.role && assignedAt == other.assignedAt && assignedBy == other.assignedBy
           && actorKind == other.actorKind;
}

QList<TaskParentLink> TaskParentLink::parseList(const Json& value)
{
    QList<TaskParentLink> links;
    if (!value.is_array())
        return links;
    const auto textOf = [](const Json& item, std::string_view first,
                           std::optional<std::string_view> second) -> std::optional<QString> {
        if (std::optional<QString> text = JsonRead::text(item, first))
            return text;
        return second ? JsonRead::text(item, *second) : std::nullopt;
    };
    for (const Json& item : value) {
        if (!item.is_object())
            continue;
        const std::optional<QString> id = textOf(item, "parent_task_id", std::string_view("parentId"));
        if (!id || id->isEmpty())
            continue;
        TaskParentLink link;
        link.parentId = *id;
        link.parentTitle = textOf(item, "parent_title", std::string_view("title"));
        if (const std::optional<QString> role = textOf(item, "parent_planning_role", std::string_view("planningRole")))
            link.parentPlanningRole = taskPlanningRoleFromString(*role);
        link.stageGroup = JsonRead::text(item, "stage_group");
        link.stage = JsonRead::text(item, "stage");
        links.append(std::move(link));
    }
    return links;
}

Json TaskParentLink::toJson() const
{
    task_json::ObjectWriter json(5);
    json.add("parent_task_id", parentId);
    json.add("parent_title", task_json::textOrNull(parentTitle));
    json.add("parent_planning_role", parentPlanningRole ? Json(wireValue(*parentPlanningRole)) : Json());
    json.add("stage_group", task_json::textOrNull(stageGroup));
    json.add("stage", task_json::textOrNull(stage));
    return json.take();
}

std::optional<QList<TaskStageRef>> TaskStageRef::parseList(const Json& value)
{
    if (!value.is_array())
        return std::nullopt;
    QList<TaskStageRef> stages;
    for (const Json& item : value) {
        const std::optional<QString> group = JsonRead::text(item, "group");
        const std::optional<QString> stage = JsonRead::text(item, "stage");
        if (!group || !stage)
            continue;
        stages.append(TaskStageRef{*group, *stage, JsonRead::boolean(item, "is_terminal") == true});
    }
    return stages;
}

Json TaskStageRef::toJson() const
{
    task_json::ObjectWriter json(3);
    json.add("group", group);
    json.add("stage", stage);
    json.add("is_terminal", isTerminal);
    return json.take();
}

TaskAttachment TaskAttachment::fromJson(const Json& value)
{
    if (!value.is_object())
        task_json::throwType("attachment", "a map");
    TaskAttachment file;
    file.url = task_json::requiredText(task_json::field(value, "url"), "url");
    file.kind = task_json::textOr(task_json::field(value, "kind"), "kind", QStringLiteral("image"));
    file.name = task_json::requiredText(task_json::field(value, "name"), "name");
    file.mimeType = task_json::requiredText(task_json::field(value, "mime_type"), "mime_type");
    file.source = task_json::requiredText(task_json::field(value, "source"), "source");
    file.sourceMessageId = task_json::optionalText(task_json::field(value, "source_message_id"), "source_message_id");
    file.sourceBugReportId = task_json::optionalText(task_json::field(value, "source_bug_report_id"), "source_bug_report_id");
    file.aiSummary = task_json::optionalText(task_json::field(value, "ai_summary"), "ai_summary");
    return file;
}

Json TaskAttachment::toJson() const
{
    task_json::ObjectWriter json(8);
    json.add("url", url);
    json.add("kind", kind);
    json.add("name", name);
    json.add("mime_type", mimeType);
    json.add("source", source);
    json.add("source_message_id", task_json::textOrNull(sourceMessageId));
    json.add("source_bug_report_id", task_json::textOrNull(sourceBugReportId));
    json.add("ai_summary", task_json::textOrNull(aiSummary));
    return json.take();
}

// ---- mirrored tasks

std::optional<TaskSource> TaskSource::tryParse(const Json& value)
{
    const std::optional<QString> vendor = JsonRead::text(value, "vendor");
    if (!vendor || vendor->isEmpty())
        return std::nullopt;
    const auto nonEmpty = [&value](std::string_view key) -> std::optional<QString> {
        std::optional<QString> text = JsonRead::text(value, key);
        return text && !text->isEmpty() ? text : std::nullopt;
    };
    TaskSource source;
    source.vendor = *vendor;
    source.reference = nonEmpty("reference");
    source.url = nonEmpty("url");
    source.state = nonEmpty("state");
    source.assignee = nonEmpty("assignee");
    source.writable = JsonRead::stringList(value, "writable");
    return source;
}

Json TaskSource::toJson() const
{
    task_json::ObjectWriter json(6);
    json.add("vendor", vendor);
    json.add("reference", task_json::textOrNull(reference));
    json.add("url", task_json::textOrNull(url));
    json.add("state", task_json::textOrNull(state));
    json.add("assignee", task_json::textOrNull(assignee));
    json.add("writable", task_json::textListJson(writable));
    return json.take();
}

QString TaskSource::syncedFieldList() const
{
    QStringList labels;
    for (std::size_t i = 0; i < kTaskMirroredFields.size(); ++i) {
        const auto field = static_cast<MirroredTaskField>(i);
        if (writable.contains(wireValue(field)))
            labels.append(sentenceLabel(field));
    }
    if (labels.size() < 2)
        return labels.value(0);
    const QString last = labels.takeLast();
    return labels.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString TaskSource::noteFor(const QList<TaskAssignment>& assignees, const QString& productName, bool canEdit,
                            bool isConnected) const
{
    QStringList parts;
    if (state)
        parts.append(*state);
    if (assignee) {
        const QString theirs = assignee->trimmed().toLower();
        const bool known = std::any_of(assignees.cbegin(), assignees.cend(), [&theirs](const TaskAssignment& a) {
            return a.userName.value_or(QString()).trimmed().toLower() == theirs;
        });
        if (!known)
            parts.append(QStringLiteral("Assigned to ") + *assignee + QStringLiteral(" in ") + productName);
    }
    const QString synced = syncedFieldList();
    if (!synced.isEmpty() && canEdit) {
        QString sync = QStringLiteral("Edits to ") + synced + QStringLiteral(" sync to ") + productName;
        if (!isConnected)
            sync += QStringLiteral(", made by Tolvik's connection. Connect your own ") + productName
                    + QStringLiteral(" account to make them under your name");
        parts.append(sync);
    } else {
        parts.append(QStringLiteral("Title, description, status, priority and due date are changed in ") + productName);
    }
    return parts.join(QStringLiteral(" · "));
}

bool TaskSource::offersConnect(bool canEdit, bool isConnected) const
{
    return canEdit && !isConnected && !writable.isEmpty();
}

const TaskMirrorAccess& TaskMirrorAccess::unmirrored()
{
    static const TaskMirrorAccess access;
    return access;
}

bool TaskMirrorAccess::canChange(MirroredTaskField field) const
{
    return !isMirrored || writableFields.contains(wireValue(field));
}

bool TaskMirrorAccess::canTrash() const
{
    return !isMirrored || !writableFields.isEmpty();
}

// ---- the record

Task::Task(TaskData data) : d(new Record(std::move(data))) {}

TaskData& Task::edit()
{
    if (!d)
        d = new Record;
    else
        d.detach();
    return d->data;
}

const TaskData& Task::emptyData() noexcept
{
    static const TaskData empty;
    return empty;
}

Task Task::fromJson(const Json& value)
{
    if (!value.is_object())
        task_json::throwType("task", "a map");
    task_json::ObjectReader in(value);
    const auto at = [&in](std::string_view key) { return in.field(key); };
    TaskData task;
    task.id = task_json::requiredText(at("id"), "id");
    task.title = task_json::requiredText(at("title"), "title");
    task.description = task_json::textOr(at("description"), "description", QString());
    task.questDocument = task_json::textOr(at("questDocument"), "questDocument", QString());
    task.status = taskStatusFromString(task_json::requiredText(at("status"), "status"));
    task.priority = taskPriorityFromString(task_json::requiredText(at("priority"), "priority"));
    task.estimatedHours = task_json::optionalNumber(at("estimatedHours"), "estimatedHours");
    task.actualHours = task_json::optionalNumber(at("actualHours"), "actualHours");
    task.timeSpent = task_json::optionalNumber(at("timeSpent"), "timeSpent").value_or(0);
    task.questTeam = taskModelObjectList<TaskAssignment>(at("questTeam"), "questTeam", &TaskAssignment::fromJson);
    if (const Json* ids = in.field("parentLinkIds", "parent_link_ids")) {
        if (!ids->is_array())
            task_json::throwType("parentLinkIds", "a list");
        task.parentLinkIds = JsonRead::stringList(*ids);
    }
    if (const Json* links = in.field("parentLinks", "parent_links"))
        task.parentLinks = TaskParentLink::parseList(*links);
    if (const Json* stages = at("stages"))
        task.stages = TaskStageRef::parseList(*stages);
    if (const std::optional<QString> role =
            task_json::optionalText(in.field("planningRole", "planning_role"), "planningRole"))
        task.planningRole = taskPlanningRoleFromString(*role);
    task.departmentId = task_json::optionalText(at("departmentId"), "departmentId");
    task.companyId = task_json::optionalText(at("companyId"), "companyId");
    task.categoryId = task_json::optionalText(at("categoryId"), "categoryId");
    task.chatRoomId = task_json::optionalText(at("chatRoomId"), "chatRoomId");
    task.googleEventId = task_json::optionalText(at("googleEventId"), "googleEventId");
    task.isAllDay = task_json::flagOr(in.field("isAllDay", "is_all_day"), "isAllDay", false);
    task.knowledgeReward = task_json::optionalInteger(at("knowledgeReward"), "knowledgeReward").value_or(10);
    if (const Json* costs = at("inputCosts"))
        task.inputCosts = parseIntMap(*costs);
    if (const Json* rewards = at("outputRewards"))
        task.outputRewards = parseIntMap(*rewards);
    const Json* isTemplate = at("isTemplate");
    task.isTemplate = isTemplate && isTemplate->is_boolean() && isTemplate->get<bool>();
    task.sourceTemplateId = task_json::optionalText(at("sourceTemplateId"), "sourceTemplateId");
    task.sourceTemplateStepId = task_json::optionalText(at("sourceTemplateStepId"), "sourceTemplateStepId");
    if (const Json* effects = at("rewardEffects"))
        task.rewardEffects = RewardEffect::parseList(*effects);
    if (const Json* config = at("rewardConfig"))
        task.rewardConfig = parseRewardConfig(*config);
    task.trackedMinutes = task_json::optionalTruncated(at("trackedMinutes"), "trackedMinutes").value_or(0);
    task.gratificationRating = task_json::optionalInteger(at("gratificationRating"), "gratificationRating");
    task.completionFeedback = task_json::optionalText(at("completionFeedback"), "completionFeedback");
    task.dueDate = task_json::strictTime(at("dueDate"), "dueDate");
    task.startDate = task_json::strictTime(at("startDate"), "startDate");
    task.completedDate = task_json::strictTime(at("completedDate"), "completedDate");
    task.createdBy = task_json::requiredText(at("createdBy"), "createdBy");
    task.ownerUserId = task_json::optionalText(at("user_id"), "user_id");
    task.createdAt = task_json::requiredTime(at("createdAt"), "createdAt");
    task.updatedAt = task_json::requiredTime(at("updatedAt"), "updatedAt");
    task.lastActivity = task_json::strictTime(at("lastActivity"), "lastActivity");
    task.isDrifting = task_json::flagOr(at("isDrifting"), "isDrifting", false);
    task.isBlocked = task_json::flagOr(at("isBlocked"), "isBlocked", false);
    task.zoomLevel = task_json::enumOr(at("zoomLevel"), "zoomLevel", MissionZoomLevel::day, missionZoomLevelFromString);
    task.keyResults = task_json::textOr(at("keyResults"), "keyResults", QString());
    task.skillTags = task_json::textList(at("skillTags"), "skillTags");
    task.teamId = task_json::optionalText(at("teamId"), "teamId");
    task.subTeamId = task_json::optionalText(at("sub_team_id"), "sub_team_id");
    task.cycleId = task_json::optionalText(at("cycle_id"), "cycle_id");
    task.position = task_json::optionalNumber(at("position"), "position");
    task.subtaskCount = task_json::optionalTruncated(at("subtask_count"), "subtask_count");
    task.subtaskDoneCount = task_json::optionalTruncated(at("subtask_done_count"), "subtask_done_count");
    task.visibility =
        task_json::enumOr(at("visibility"), "visibility", TaskVisibility::private_, taskVisibilityFromString);
    task.canEdit = task_json::optionalFlag(at("can_edit"), "can_edit");
    if (const Json* blockers = in.present("blockers"))
        task.blockers = Blocker::listFrom(*blockers);
    task.confirmationState = task_json::textOr(in.field("confirmationState", "confirmation_state"),
                                        "confirmationState", QStringLiteral("confirmed"));
    task.confirmedByUserId =
        task_json::optionalText(in.field("confirmedByUserId", "confirmed_by_user_id"), "confirmedByUserId");
    task.confirmedAt = task_json::strictTime(in.field("confirmedAt", "confirmed_at"), "confirmedAt");
    task.completedBy = task_json::optionalText(in.field("completedBy", "completed_by"), "completedBy");
    task.deletedAt = task_json::strictTime(in.field("deletedAt", "deleted_at"), "deletedAt");
    task.isOfflinePending = task_json::flagOr(at("isOfflinePending"), "isOfflinePending", false);
    task.subtaskIds = task_json::textList(at("subtaskIds"), "subtaskIds");
    task.dependsOn = task_json::textList(at("dependsOn"), "dependsOn");
    task.blocks = task_json::textList(at("blocks"), "blocks");
    task.attachedDocumentIds = task_json::textList(at("attachedDocumentIds"), "attachedDocumentIds");
    task.attachments =
        taskModelObjectList<TaskAttachment>(at("attachments"), "attachments", &TaskAttachment::fromJson);
    if (const Json* metadata = at("metadata")) {
        Json parsed = parseMetadata(*metadata);
        if (!parsed.empty())
            task.metadata = std::make_shared<const Json>(std::move(parsed));
    }
    task.following = task_json::optionalFlag(at("following"), "following");
    if (const Json* lock = at("followLockedBy"))
        task.followLockedBy = followLockTryParse(*lock);
    if (const Json* source = at("source"))
        task.source = TaskSource::tryParse(*source);
    return Task(std::move(task));
}

Json Task::toJson() const
{
    const TaskData& t = **this;
    task_json::ObjectWriter json(72);
    json.add("id", t.id);
    json.add("title", t.title);
    json.add("description", t.description);
    json.add("questDocument", t.questDocument);
    json.add("status", wireValue(t.status));
    json.add("priority", wireValue(t.priority));
    json.add("estimatedHours", taskModelOptionalJson(t.estimatedHours));
    json.add("actualHours", taskModelOptionalJson(t.actualHours));
    json.add("timeSpent", t.timeSpent);
    json.add("questTeam", taskModelListJson(t.questTeam));
    json.add("parentLinkIds", task_json::textListJson(t.parentLinkIds));
    json.add("parentLinks", taskModelListJson(t.parentLinks));
    if (t.stages)
        json.add("stages", taskModelListJson(*t.stages));
    json.add("planningRole", t.planningRole ? Json(wireValue(*t.planningRole)) : Json());
    json.add("departmentId", task_json::textOrNull(t.departmentId));
    json.add("companyId", task_json::textOrNull(t.companyId));
    json.add("categoryId", task_json::textOrNull(t.categoryId));
    json.add("chatRoomId", task_json::textOrNull(t.chatRoomId));
    json.add("googleEventId", task_json::textOrNull(t.googleEventId));
    json.add("isAllDay", t.isAllDay);
    json.add("knowledgeReward", t.knowledgeReward);
    json.add("inputCosts", taskModelIntMapJson(t.inputCosts));
    json.add("outputRewards", taskModelIntMapJson(t.outputRewards));
    json.add("isTemplate", t.isTemplate);
    json.add("sourceTemplateId", task_json::textOrNull(t.sourceTemplateId));
    json.add("sourceTemplateStepId", task_json::textOrNull(t.sourceTemplateStepId));
    json.add("rewardEffects", taskModelListJson(t.rewardEffects));
    json.add("rewardConfig", rewardConfigToJson(t.rewardConfig));
    json.add("trackedMinutes", t.trackedMinutes);
    json.add("gratificationRating", taskModelOptionalJson(t.gratificationRating));
    json.add("completionFeedback", task_json::textOrNull(t.completionFeedback));
    json.add("dueDate", task_json::timeOrNull(t.dueDate));
    json.add("startDate", task_json::timeOrNull(t.startDate));
    json.add("completedDate", task_json::timeOrNull(t.completedDate));
    json.add("createdBy", t.createdBy);
    json.add("user_id", task_json::textOrNull(t.ownerUserId));
    json.add("createdAt", task_json::timeOrNull(t.createdAt));
    json.add("updatedAt", task_json::timeOrNull(t.updatedAt));
    json.add("lastActivity", task_json::timeOrNull(t.lastActivity));
    json.add("isDrifting", t.isDrifting);
    json.add("isBlocked", t.isBlocked);
    json.add("zoomLevel", wireValue(t.zoomLevel));
    json.add("keyResults", t.keyResults);
    json.add("skillTags", task_json::textListJson(t.skillTags));
    json.add("teamId", task_json::textOrNull(t.teamId));
    json.add("sub_team_id", task_json::textOrNull(t.subTeamId));
    json.add("cycle_id", task_json::textOrNull(t.cycleId));
    json.add("position", taskModelOptionalJson(t.position));
    json.add("subtask_count", taskModelOptionalJson(t.subtaskCount));
    json.add("subtask_done_count", taskModelOptionalJson(t.subtaskDoneCount));
    json.add("visibility", wireValue(t.visibility));
    json.add("can_edit", taskModelOptionalJson(t.canEdit));
    if (t.blockers)
        json.add("blockers", taskModelListJson(*t.blockers));
    json.add("confirmationState", t.confirmationState);
    json.add("confirmedByUserId", task_json::textOrNull(t.confirmedByUserId));
    json.add("confirmedAt", task_json::timeOrNull(t.confirmedAt));
    json.add("completedBy", task_json::textOrNull(t.completedBy));
    json.add("deletedAt", task_json::timeOrNull(t.deletedAt));
    json.add("isOfflinePending", t.isOfflinePending);
    json.add("subtaskIds", task_json::textListJson(t.subtaskIds));
    json.add("dependsOn", task_json::textListJson(t.dependsOn));
    json.add("blocks", task_json::textListJson(t.blocks));
    json.add("attachedDocumentIds", task_json::textListJson(t.attachedDocumentIds));
    json.add("attachments", taskModelListJson(t.attachments));
    json.add("metadata", metadataJson());
    json.add("following", taskModelOptionalJson(t.following));
    json.add("followLockedBy", t.followLockedBy ? Json(wireValue(*t.followLockedBy)) : Json());
    json.add("source", t.source ? t.source->toJson() : Json());
    return json.take();
}

Task Task::copyWith(const TaskChanges& c) const
{
    Task result = *this;
    TaskData& next = result.edit();
    const auto take = [](auto& field, const auto& change) {
        if (change)
            field = *change;
    };
    const auto takeOptional = [](auto& field, const auto& change, bool clear) {
        if (clear)
            field.reset();
        else if (change)
            field = *change;
    };
    take(next.title, c.title);
    take(next.description, c.description);
    take(next.questDocument, c.questDocument);
    take(next.status, c.status);
    take(next.priority, c.priority);
    takeOptional(next.estimatedHours, c.estimatedHours, c.clearEstimatedHours);
    take(next.questTeam, c.questTeam);
    take(next.parentLinkIds, c.parentLinkIds);
    take(next.parentLinks, c.parentLinks);
    takeOptional(next.planningRole, c.planningRole, c.clearPlanningRole);
    take(next.inputCosts, c.inputCosts);
    take(next.outputRewards, c.outputRewards);
    take(next.isTemplate, c.isTemplate);
    take(next.rewardEffects, c.rewardEffects);
    take(next.rewardConfig, c.rewardConfig);
    takeOptional(next.dueDate, c.dueDate, c.clearDueDate);
    takeOptional(next.startDate, c.startDate, c.clearStartDate);
    takeOptional(next.completedDate, c.completedDate, c.clearCompletedDate);
    takeOptional(next.ownerUserId, c.ownerUserId, false);
    take(next.updatedAt, c.updatedAt);
    take(next.isBlocked, c.isBlocked);
    take(next.keyResults, c.keyResults);
    take(next.skillTags, c.skillTags);
    takeOptional(next.subTeamId, c.subTeamId, c.clearSubTeamId);
    takeOptional(next.cycleId, c.cycleId, c.clearCycleId);
    takeOptional(next.position, c.position, false);
    takeOptional(next.subtaskCount, c.subtaskCount, false);
    takeOptional(next.subtaskDoneCount, c.subtaskDoneCount, false);
    take(next.visibility, c.visibility);
    takeOptional(next.canEdit, c.canEdit, false);
    takeOptional(next.blockers, c.blockers, false);
    take(next.confirmationState, c.confirmationState);
    takeOptional(next.confirmedByUserId, c.confirmedByUserId, c.clearConfirmedBy);
    takeOptional(next.confirmedAt, c.confirmedAt, c.clearConfirmedAt);
    takeOptional(next.completedBy, c.completedBy, c.clearCompletedBy);
    takeOptional(next.deletedAt, c.deletedAt, c.clearDeletedAt);
    take(next.isOfflinePending, c.isOfflinePending);
    take(next.dependsOn, c.dependsOn);
    take(next.blocks, c.blocks);
    take(next.attachedDocumentIds, c.attachedDocumentIds);
    takeOptional(next.source, c.source, false);
    return result;
}

Task Task::withCountsFrom(const Task& older) const
{
    Task result = *this;
    TaskData& next = result.edit();
    if (!next.ownerUserId)
        next.ownerUserId = older->ownerUserId;
    if (!next.subtaskCount)
        next.subtaskCount = older->subtaskCount;
    if (!next.subtaskDoneCount)
        next.subtaskDoneCount = older->subtaskDoneCount;
    if (!next.canEdit)
        next.canEdit = older->canEdit;
    if (!next.blockers)
        next.blockers = next.isBlocked ? older->blockers : std::optional<QList<Blocker>>(QList<Blocker>{});
    return result;
}

TaskIntMap Task::parseIntMap(const Json& value)
{
    TaskIntMap map;
    if (!value.is_object())
        return map;
    for (auto it = value.begin(); it != value.end(); ++it)
        map.insert(QString::fromStdString(it.key()), JsonRead::truncatedInteger(*it).value_or(0));
    return map;
}

Json Task::parseMetadata(const Json& value)
{
    if (value.is_object())
        return value;
    if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
        Json decoded = Json::parse(value.get_ref<const std::string&>(), nullptr, false);
        if (decoded.is_object())
            return decoded;
    }
    return Json::object();
}

const Json& Task::metadataJson() const
{
    const TaskData& t = **this;
    return t.metadata ? *t.metadata : taskModelEmptyObject();
}

bool Task::isSample() const
{
    const TaskData& t = **this;
    return t.skillTags.contains(QStringLiteral("_sample"));
}

bool Task::isOverdue(const Clock& clock) const
{
    const TaskData& t = **this;
    return t.dueDate && t.status != TaskStatus::done && clock.now() > *t.dueDate;
}

TaskMirrorAccess Task::mirrorAccess(bool isConnected) const
{
    const TaskData& t = **this;
    if (!t.source)
        return TaskMirrorAccess::unmirrored();
    return TaskMirrorAccess{true, isConnected, QSet<QString>(t.source->writable.cbegin(), t.source->writable.cend())};
}

bool Task::operator==(const Task& o) const
{
    if (sharesRecordWith(o))
        return true;
    const TaskData& t = **this;
    return t.id == o->id && t.title == o->title && t.description == o->description && t.questDocument == o->questDocument
           && t.status == o->status && t.priority == o->priority && t.estimatedHours == o->estimatedHours
           && t.actualHours == o->actualHours && t.timeSpent == o->timeSpent && t.questTeam == o->questTeam
           && t.parentLinkIds == o->parentLinkIds && t.parentLinks == o->parentLinks && t.stages == o->stages
           && t.planningRole == o->planningRole && t.departmentId == o->departmentId && t.companyId == o->companyId
           && t.categoryId == o->categoryId && t.chatRoomId == o->chatRoomId && t.googleEventId == o->googleEventId
           && t.knowledgeReward == o->knowledgeReward && t.gratificationRating == o->gratificationRating
           && t.completionFeedback == o->completionFeedback && t.dueDate == o->dueDate && t.startDate == o->startDate
           && t.completedDate == o->completedDate && t.createdBy == o->createdBy && t.ownerUserId == o->ownerUserId
           && t.createdAt == o->createdAt && t.updatedAt == o->updatedAt && t.lastActivity == o->lastActivity
           && t.isDrifting == o->isDrifting && t.isBlocked == o->isBlocked && t.inputCosts == o->inputCosts
           && t.outputRewards == o->outputRewards && t.isTemplate == o->isTemplate && t.sourceTemplateId == o->sourceTemplateId
           && t.sourceTemplateStepId == o->sourceTemplateStepId && t.rewardEffects == o->rewardEffects
           && t.rewardConfig == o->rewardConfig && t.trackedMinutes == o->trackedMinutes && t.subtaskIds == o->subtaskIds
           && t.dependsOn == o->dependsOn && t.blocks == o->blocks && t.attachedDocumentIds == o->attachedDocumentIds
           && t.attachments == o->attachments && t.zoomLevel == o->zoomLevel && t.keyResults == o->keyResults
           && t.skillTags == o->skillTags && t.teamId == o->teamId && t.subTeamId == o->subTeamId && t.cycleId == o->cycleId
           && t.position == o->position && t.subtaskCount == o->subtaskCount && t.subtaskDoneCount == o->subtaskDoneCount
           && t.visibility == o->visibility && t.blockers == o->blockers && t.confirmationState == o->confirmationState
           && t.confirmedByUserId == o->confirmedByUserId && t.confirmedAt == o->confirmedAt
           && t.completedBy == o->completedBy && t.source == o->source
           && (t.metadata == o->metadata || taskModelSameJson(metadataJson(), o.metadataJson()));
}

size_t qHash(const TaskAssignment& a, size_t seed)
{
    seed = qHashMulti(seed, a.id, a.taskId, a.actorId, a.isAdmin, a.assignedAt.micros(), a.assignedBy);
    seed = taskModelTextHash(a.role, seed);
    return taskModelTextHash(a.actorKind, seed);
}

size_t qHash(const TaskSource& source, size_t seed)
{
    seed = qHash(source.vendor, seed);
    for (const std::optional<QString>& text : {source.reference, source.url, source.state, source.assignee})
        seed = taskModelTextHash(text, seed);
    return qHash(source.writable, seed);
}

size_t qHash(const TaskMirrorAccess& access, size_t seed)
{
    return qHashMulti(seed, access.isMirrored, access.isConnected,
                      qHashRangeCommutative(access.writableFields.cbegin(), access.writableFields.cend()));
}

size_t qHash(const Task& t, size_t seed)
{
    seed = qHashMulti(seed, t->id, t->title, t->description, t->questDocument, int(t->status), int(t->priority));
    seed = taskModelNumberHash(t->estimatedHours, seed);
    seed = taskModelNumberHash(t->actualHours, seed);
    seed = qHashMulti(seed, t->timeSpent);
    seed = taskModelListHash(t->questTeam, seed);
    seed = qHash(t->parentLinkIds, seed);
    seed = qHashMulti(seed, t->parentLinks.size());
    for (const TaskParentLink& link : t->parentLinks)
        seed = taskModelParentLinkHash(link, seed);
    // An absent stage list hashes as an empty one.
    const QList<TaskStageRef> stages = t->stages.value_or(QList<TaskStageRef>{});
    seed = qHashMulti(seed, stages.size());
    for (const TaskStageRef& stage : stages)
        seed = qHashMulti(seed, stage.group, stage.stage, stage.isTerminal);
    seed = qHashMulti(seed, t->planningRole ? int(*t->planningRole) : -1);
    for (const std::optional<QString>& text : {t->departmentId, t->companyId, t->categoryId, t->chatRoomId,
                                               t->googleEventId, t->completionFeedback, t->ownerUserId,
                                               t->sourceTemplateId, t->sourceTemplateStepId, t->teamId, t->subTeamId,
                                               t->cycleId, t->confirmedByUserId, t->completedBy})
        seed = taskModelTextHash(text, seed);
    seed = qHashMulti(seed, t->knowledgeReward, t->createdBy, t->createdAt.micros(), t->updatedAt.micros(),
                      t->isDrifting, t->isBlocked, t->isTemplate, t->trackedMinutes, int(t->zoomLevel), t->keyResults,
                      int(t->visibility), t->confirmationState);
    seed = taskModelWholeHash(t->gratificationRating, seed);
    for (const std::optional<Instant>& time : {t->dueDate, t->startDate, t->completedDate, t->lastActivity, t->confirmedAt})
        seed = taskModelTimeHash(time, seed);
    seed = taskModelIntMapHash(t->inputCosts, seed);
    seed = taskModelIntMapHash(t->outputRewards, seed);
    seed = taskModelListHash(t->rewardEffects, seed);
    for (auto it = t->rewardConfig.cbegin(); it != t->rewardConfig.cend(); ++it)
        seed = qHash(it.value(), qHash(it.key(), seed));
    for (const QStringList* list : {&t->subtaskIds, &t->dependsOn, &t->blocks, &t->attachedDocumentIds, &t->skillTags})
        seed = qHash(*list, seed);
    seed = qHashMulti(seed, t->attachments.size());
    for (const TaskAttachment& file : t->attachments)
        seed = taskModelAttachmentHash(file, seed);
    seed = taskModelNumberHash(t->position, seed);
    seed = taskModelWholeHash(t->subtaskCount, seed);
    seed = taskModelWholeHash(t->subtaskDoneCount, seed);
    seed = qHashMulti(seed, t->blockers.has_value());
    if (t->blockers)
        seed = taskModelListHash(*t->blockers, seed);
    seed = qHashMulti(seed, t->source.has_value());
    if (t->source)
        seed = qHash(*t->source, seed);
    return taskModelJsonHash(t.metadataJson(), seed);
}

} // namespace tolvik
