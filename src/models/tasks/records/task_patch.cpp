#include "models/tasks/records/task_patch.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QHash>

#include <array>
#include <utility>

namespace tolvik {
namespace {

constexpr std::array<std::pair<const char*, const char*>, 24> kTaskPatchAliases = {{
    {"chatRoomId", "chat_room_id"},
    {"questDocument", "quest_document"},
    {"dueDate", "due_date"},
    {"startDate", "start_date"},
    {"completedDate", "completed_date"},
    {"estimatedHours", "estimated_hours"},
    {"subTeamId", "sub_team_id"},
    {"cycleId", "cycle_id"},
    {"skillTags", "skill_tags"},
    {"dependsOn", "depends_on"},
    {"blocks", "blocks"},
    {"attachedDocumentIds", "attached_document_ids"},
    {"completedBy", "completed_by"},
    {"confirmationState", "confirmation_state"},
    {"confirmedByUserId", "confirmed_by_user_id"},
    {"confirmedAt", "confirmed_at"},
    {"deletedAt", "deleted_at"},
    {"inputCosts", "input_costs"},
    {"outputRewards", "output_rewards"},
    {"isTemplate", "is_template"},
    {"rewardEffects", "reward_effects"},
    {"rewardConfig", "reward_config"},
    {"knowledgeReward", "knowledge_reward"},
    {"gratificationRating", "gratification_rating"},
}};

// The canonical keys that change the local task.
enum class TaskPatchField {
    title,
    description,
    questDocument,
    status,
    priority,
    visibility,
    dueDate,
    startDate,
    completedDate,
    estimatedHours,
    position,
    subTeamId,
    cycleId,
    chatRoomId,
    skillTags,
    dependsOn,
    blocks,
    attachedDocumentIds,
    completedBy,
    confirmationState,
    confirmedByUserId,
    confirmedAt,
    deletedAt,
    inputCosts,
    outputRewards,
    isTemplate,
    rewardEffects,
    rewardConfig,
    knowledgeReward,
    gratificationRating,
};

const QHash<QString, TaskPatchField>& taskPatchFields()
{
    static const QHash<QString, TaskPatchField> fields = {
        {QStringLiteral("title"), TaskPatchField::title},
        {QStringLiteral("description"), TaskPatchField::description},
        {QStringLiteral("quest_document"), TaskPatchField::questDocument},
        {QStringLiteral("status"), TaskPatchField::status},
        {QStringLiteral("priority"), TaskPatchField::priority},
        {QStringLiteral("visibility"), TaskPatchField::visibility},
        {QStringLiteral("due_date"), TaskPatchField::dueDate},
        {QStringLiteral("start_date"), TaskPatchField::startDate},
        {QStringLiteral("completed_date"), TaskPatchField::completedDate},
        {QStringLiteral("estimated_hours"), TaskPatchField::estimatedHours},
        {QStringLiteral("position"), TaskPatchField::position},
        {QStringLiteral("sub_team_id"), TaskPatchField::subTeamId},
        {QStringLiteral("cycle_id"), TaskPatchField::cycleId},
        {QStringLiteral("chat_room_id"), TaskPatchField::chatRoomId},
        {QStringLiteral("skill_tags"), TaskPatchField::skillTags},
        {QStringLiteral("depends_on"), TaskPatchField::dependsOn},
        {QStringLiteral("blocks"), TaskPatchField::blocks},
        {QStringLiteral("attached_document_ids"), TaskPatchField::attachedDocumentIds},
        {QStringLiteral("completed_by"), TaskPatchField::completedBy},
        {QStringLiteral("confirmation_state"), TaskPatchField::confirmationState},
        {QStringLiteral("confirmed_by_user_id"), TaskPatchField::confirmedByUserId},
        {QStringLiteral("confirmed_at"), TaskPatchField::confirmedAt},
        {QStringLiteral("deleted_at"), TaskPatchField::deletedAt},
        {QStringLiteral("input_costs"), TaskPatchField::inputCosts},
        {QStringLiteral("output_rewards"), TaskPatchField::outputRewards},
        {QStringLiteral("is_template"), TaskPatchField::isTemplate},
        {QStringLiteral("reward_effects"), TaskPatchField::rewardEffects},
        {QStringLiteral("reward_config"), TaskPatchField::rewardConfig},
        {QStringLiteral("knowledge_reward"), TaskPatchField::knowledgeReward},
        {QStringLiteral("gratification_rating"), TaskPatchField::gratificationRating},
    };
    return fields;
}

const Json* taskPatchJson(const TaskPatchValue& value)
{
    return std::get_if<Json>(&value);
}

bool taskPatchIsNull(const TaskPatchValue& value)
{
    const Json* json = taskPatchJson(value);
    return json && json->is_null();
}

// The value's text form: a text as it is, an enumeration as its wire value, any other
// JSON as its printed form.
std::optional<QString> taskPatchTextForm(const TaskPatchValue& value)
{
    if (const Json* json = taskPatchJson(value)) {
        if (json->is_null())
            return std::nullopt;
        if (json->is_string())
            return json->get<QString>();
        return QString::fromStdString(json->dump());
    }
    if (const auto* status = std::get_if<TaskStatus>(&value))
        return wireValue(*status);
    if (const auto* priority = std::get_if<TaskPriority>(&value))
        return wireValue(*priority);
    if (const auto* visibility = std::get_if<TaskVisibility>(&value))
        return wireValue(*visibility);
    if (const auto* time = std::get_if<Instant>(&value))
        return formatWireTime(*time);
    return std::nullopt;
}

std::optional<QString> taskPatchText(const TaskPatchValue& value)
{
    const Json* json = taskPatchJson(value);
    return json && json->is_string() ? std::optional<QString>(json->get<QString>()) : std::nullopt;
}

void taskPatchSetText(QString& field, const TaskPatchValue& value)
{
    if (std::optional<QString> text = taskPatchText(value))
        field = std::move(*text);
}

void taskPatchSetOptionalText(std::optional<QString>& field, const TaskPatchValue& value)
{
    if (taskPatchIsNull(value))
        field.reset();
    else if (std::optional<QString> text = taskPatchText(value))
        field = std::move(*text);
}

void taskPatchSetTime(std::optional<Instant>& field, const TaskPatchValue& value)
{
    if (taskPatchIsNull(value)) {
        field.reset();
    } else if (const auto* time = std::get_if<Instant>(&value)) {
        field = *time;
    } else if (const std::optional<QString> text = taskPatchTextForm(value)) {
        // Text that is no date leaves the local date alone; the server judges it.
        if (const std::optional<Instant> parsed = parseIsoLenient(*text, ZonelessAs::Local))
            field = *parsed;
    }
}

std::optional<double> taskPatchNumber(const TaskPatchValue& value)
{
    const Json* json = taskPatchJson(value);
    if (!json)
        return std::nullopt;
    if (json->is_number())
        return json->get<double>();
    if (json->is_string()) {
        bool ok = false;
        const double number = json->get<QString>().trimmed().toDouble(&ok);
        if (ok)
            return number;
    }
    return std::nullopt;
}

QStringList taskPatchTextList(const TaskPatchValue& value)
{
    QStringList texts;
    const Json* json = taskPatchJson(value);
    if (!json || !json->is_array())
        return texts;
    for (const Json& item : *json)
        texts.append(item.is_string() ? item.get<QString>() : QString::fromStdString(item.dump()));
    return texts;
}

TaskIntMap taskPatchIntMap(const TaskPatchValue& value)
{
    const Json* json = taskPatchJson(value);
    return json ? Task::parseIntMap(*json) : TaskIntMap{};
}

Json taskPatchIntMapJson(const TaskIntMap& map)
{
    Json json = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        json[it.key().toStdString()] = it.value();
    return json;
}

Json taskPatchTextListJson(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text);
    return list;
}

template<typename T>
Json taskPatchOptionalJson(const std::optional<T>& value)
{
    return value ? Json(*value) : Json();
}

TaskPatchValue taskPatchTimeValue(const std::optional<Instant>& time)
{
    return time ? TaskPatchValue(*time) : TaskPatchValue(Json());
}

void taskPatchApplyOne(Task& task, TaskPatchField field, const TaskPatchValue& value)
{
    switch (field) {
    case TaskPatchField::title:
        return taskPatchSetText(task.edit().title, value);
    case TaskPatchField::description:
        return taskPatchSetText(task.edit().description, value);
    case TaskPatchField::questDocument:
        return taskPatchSetText(task.edit().questDocument, value);
    case TaskPatchField::status:
        if (const auto* status = std::get_if<TaskStatus>(&value))
            task.edit().status = *status;
        else if (const std::optional<QString> text = taskPatchTextForm(value))
            task.edit().status = taskStatusFromString(*text);
        return;
    case TaskPatchField::priority:
        if (const auto* priority = std::get_if<TaskPriority>(&value))
            task.edit().priority = *priority;
        else if (const std::optional<QString> text = taskPatchTextForm(value))
            task.edit().priority = taskPriorityFromString(*text);
        return;
    case TaskPatchField::visibility:
        if (const auto* visibility = std::get_if<TaskVisibility>(&value))
            task.edit().visibility = *visibility;
        else
            task.edit().visibility = taskVisibilityFromString(taskPatchTextForm(value).value_or(QString()));
        return;
    case TaskPatchField::dueDate:
        return taskPatchSetTime(task.edit().dueDate, value);
    case TaskPatchField::startDate:
        return taskPatchSetTime(task.edit().startDate, value);
    case TaskPatchField::completedDate:
        return taskPatchSetTime(task.edit().completedDate, value);
    case TaskPatchField::confirmedAt:
        return taskPatchSetTime(task.edit().confirmedAt, value);
    case TaskPatchField::deletedAt:
        return taskPatchSetTime(task.edit().deletedAt, value);
    case TaskPatchField::estimatedHours:
        if (taskPatchIsNull(value))
            task.edit().estimatedHours.reset();
        else if (const std::optional<double> hours = taskPatchNumber(value))
            task.edit().estimatedHours = *hours;
        return;
    case TaskPatchField::position:
        if (const std::optional<double> position = taskPatchNumber(value))
            task.edit().position = *position;
        return;
    case TaskPatchField::knowledgeReward:
        if (const std::optional<double> reward = taskPatchNumber(value))
            task.edit().knowledgeReward = qint64(*reward);
        return;
    case TaskPatchField::gratificationRating:
        if (taskPatchIsNull(value))
            task.edit().gratificationRating.reset();
        else if (const std::optional<double> rating = taskPatchNumber(value))
            task.edit().gratificationRating = qint64(*rating);
        return;
    case TaskPatchField::subTeamId:
        return taskPatchSetOptionalText(task.edit().subTeamId, value);
    case TaskPatchField::cycleId:
        return taskPatchSetOptionalText(task.edit().cycleId, value);
    case TaskPatchField::chatRoomId:
        return taskPatchSetOptionalText(task.edit().chatRoomId, value);
    case TaskPatchField::completedBy:
        return taskPatchSetOptionalText(task.edit().completedBy, value);
    case TaskPatchField::confirmedByUserId:
        return taskPatchSetOptionalText(task.edit().confirmedByUserId, value);
    case TaskPatchField::confirmationState:
        return taskPatchSetText(task.edit().confirmationState, value);
    case TaskPatchField::skillTags:
        task.edit().skillTags = taskPatchTextList(value);
        return;
    case TaskPatchField::dependsOn:
        task.edit().dependsOn = taskPatchTextList(value);
        return;
    case TaskPatchField::blocks:
        task.edit().blocks = taskPatchTextList(value);
        return;
    case TaskPatchField::attachedDocumentIds:
        task.edit().attachedDocumentIds = taskPatchTextList(value);
        return;
    case TaskPatchField::inputCosts:
        task.edit().inputCosts = taskPatchIntMap(value);
        return;
    case TaskPatchField::outputRewards:
        task.edit().outputRewards = taskPatchIntMap(value);
        return;
    case TaskPatchField::isTemplate:
        if (const Json* json = taskPatchJson(value); json && json->is_boolean())
            task.edit().isTemplate = json->get<bool>();
        return;
    case TaskPatchField::rewardEffects:
        if (const auto* effects = std::get_if<QList<RewardEffect>>(&value))
            task.edit().rewardEffects = *effects;
        else
            task.edit().rewardEffects = RewardEffect::parseList(taskPatchJson(value) ? *taskPatchJson(value) : Json());
        return;
    case TaskPatchField::rewardConfig:
        if (const auto* config = std::get_if<RewardConfig>(&value))
            task.edit().rewardConfig = *config;
        else
            task.edit().rewardConfig = parseRewardConfig(taskPatchJson(value) ? *taskPatchJson(value) : Json());
        return;
    }
}

TaskPatchValue taskPatchCurrent(const Task& task, TaskPatchField field)
{
    switch (field) {
    case TaskPatchField::title:
        return Json(task->title);
    case TaskPatchField::description:
        return Json(task->description);
    case TaskPatchField::questDocument:
        return Json(task->questDocument);
    case TaskPatchField::status:
        return task->status;
    case TaskPatchField::priority:
        return task->priority;
    case TaskPatchField::visibility:
        return task->visibility;
    case TaskPatchField::dueDate:
        return taskPatchTimeValue(task->dueDate);
    case TaskPatchField::startDate:
        return taskPatchTimeValue(task->startDate);
    case TaskPatchField::completedDate:
        return taskPatchTimeValue(task->completedDate);
    case TaskPatchField::confirmedAt:
        return taskPatchTimeValue(task->confirmedAt);
    case TaskPatchField::deletedAt:
        return taskPatchTimeValue(task->deletedAt);
    case TaskPatchField::estimatedHours:
        return taskPatchOptionalJson(task->estimatedHours);
    case TaskPatchField::position:
        return taskPatchOptionalJson(task->position);
    case TaskPatchField::knowledgeReward:
        return Json(task->knowledgeReward);
    case TaskPatchField::gratificationRating:
        return taskPatchOptionalJson(task->gratificationRating);
    case TaskPatchField::subTeamId:
        return taskPatchOptionalJson(task->subTeamId);
    case TaskPatchField::cycleId:
        return taskPatchOptionalJson(task->cycleId);
    case TaskPatchField::chatRoomId:
        return taskPatchOptionalJson(task->chatRoomId);
    case TaskPatchField::completedBy:
        return taskPatchOptionalJson(task->completedBy);
    case TaskPatchField::confirmedByUserId:
        return taskPatchOptionalJson(task->confirmedByUserId);
    case TaskPatchField::confirmationState:
        return Json(task->confirmationState);
    case TaskPatchField::skillTags:
        return taskPatchTextListJson(task->skillTags);
    case TaskPatchField::dependsOn:
        return taskPatchTextListJson(task->dependsOn);
    case TaskPatchField::blocks:
        return taskPatchTextListJson(task->blocks);
    case TaskPatchField::attachedDocumentIds:
        return taskPatchTextListJson(task->attachedDocumentIds);
    case TaskPatchField::inputCosts:
        return taskPatchIntMapJson(task->inputCosts);
    case TaskPatchField::outputRewards:
        return taskPatchIntMapJson(task->outputRewards);
    case TaskPatchField::isTemplate:
        return Json(task->isTemplate);
    case TaskPatchField::rewardEffects:
        return task->rewardEffects;
    case TaskPatchField::rewardConfig:
        return task->rewardConfig;
    }
    return Json();
}

Json taskPatchWireValue(const TaskPatchValue& value)
{
    if (const Json* json = taskPatchJson(value))
        return *json;
    if (const auto* status = std::get_if<TaskStatus>(&value))
        return wireValue(*status);
    if (const auto* priority = std::get_if<TaskPriority>(&value))
        return wireValue(*priority);
    if (const auto* visibility = std::get_if<TaskVisibility>(&value))
        return wireValue(*visibility);
    if (const auto* time = std::get_if<Instant>(&value))
        return formatWireTime(*time);
    if (const auto* effects = std::get_if<QList<RewardEffect>>(&value)) {
        Json list = Json::array();
        for (const RewardEffect& effect : *effects)
            list.push_back(effect.toJson());
        return list;
    }
    return rewardConfigToJson(std::get<RewardConfig>(value));
}

} // namespace

TaskPatchMap::TaskPatchMap(std::initializer_list<Entry> entries)
{
    for (const Entry& entry : entries)
        set(entry.first, entry.second);
}

void TaskPatchMap::set(const QString& key, TaskPatchValue value)
{
    for (Entry& entry : _entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    _entries.append({key, std::move(value)});
}

const TaskPatchValue* TaskPatchMap::find(const QString& key) const
{
    for (const Entry& entry : _entries)
        if (entry.first == key)
            return &entry.second;
    return nullptr;
}

QStringList TaskPatchMap::keys() const
{
    QStringList keys;
    keys.reserve(_entries.size());
    for (const Entry& entry : _entries)
        keys.append(entry.first);
    return keys;
}

QString canonicalTaskField(const QString& key)
{
    for (const auto& [written, canonical] : kTaskPatchAliases)
        if (key == QLatin1String(written))
            return QString::fromLatin1(canonical);
    return key;
}

TaskPatchMap canonicalTaskPatch(const TaskPatchMap& patch)
{
    TaskPatchMap canonical;
    for (const auto& [key, value] : patch)
        canonical.set(canonicalTaskField(key), value);
    return canonical;
}

Task applyTaskPatch(const Task& task, const TaskPatchMap& patch)
{
    Task next = task;
    const QHash<QString, TaskPatchField>& fields = taskPatchFields();
    for (const auto& [key, value] : canonicalTaskPatch(patch)) {
        const auto field = fields.constFind(key);
        if (field != fields.cend())
            taskPatchApplyOne(next, *field, value);
    }
    return next;
}

TaskPatchValue taskFieldValue(const Task& task, const QString& key)
{
    const QHash<QString, TaskPatchField>& fields = taskPatchFields();
    const auto field = fields.constFind(canonicalTaskField(key));
    return field == fields.cend() ? TaskPatchValue(Json()) : taskPatchCurrent(task, *field);
}

TaskPatchMap taskPatchBefore(const Task& task, const TaskPatchMap& patch)
{
    TaskPatchMap before;
    for (const auto& [key, value] : canonicalTaskPatch(patch))
        before.set(key, taskFieldValue(task, key));
    return before;
}

Json taskPatchToJson(const TaskPatchMap& patch)
{
    Json body = Json::object();
    for (const auto& [key, value] : canonicalTaskPatch(patch))
        body[key.toStdString()] = taskPatchWireValue(value);
    return body;
}

} // namespace tolvik
