#include "models/tasks/records/task_api_row.h"

#include "models/tasks/records/task_json_read.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <algorithm>

namespace tolvik {
namespace {

QList<TaskAttachment> taskApiRowAttachments(const Json* value)
{
    QList<TaskAttachment> files;
    if (!value)
        return files;
    if (!value->is_array())
        task_json::throwType("attachments", "a list");
    for (const Json& item : *value)
        if (item.is_object())
            files.append(TaskAttachment::fromJson(item));
    return files;
}

bool taskApiRowNames(const Json& row, const char* key, const std::string& userId)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string() && it->get_ref<const std::string&>() == userId;
}

} // namespace

bool taskRowReachesViewer(const Json& row, const std::optional<QString>& viewerId)
{
    if (!row.is_object())
        return false;
    const auto visibility = row.find("visibility");
    if (visibility == row.end() || !visibility->is_string() || visibility->get_ref<const std::string&>() != "private")
        return true;
    if (!viewerId || viewerId->isEmpty())
        return false;
    // The server's verdict on what this viewer may do with it ("can_edit", either way) is given only to one
    // it let in: a person it is shared with, a view-only grant included.
    if (const auto canEdit = row.find("can_edit"); canEdit != row.end() && canEdit->is_boolean())
        return true;
    const std::string viewer = viewerId->toStdString();
    for (const char* key : {"created_by", "user_id", "owner_user_id"})
        if (taskApiRowNames(row, key, viewer))
            return true;
    const auto team = row.find("task_assignments");
    if (team == row.end() || !team->is_array())
        return false;
    return std::any_of(team->begin(), team->end(), [&viewer](const Json& assignment) {
        return assignment.is_object() && taskApiRowNames(assignment, "actor_id", viewer);
    });
}

QStringList taskTextListFromApi(const Json& value)
{
    if (value.is_array())
        return task_json::textList(&value, "list");
    if (value.is_string() && !value.get_ref<const std::string&>().empty()) {
        const Json decoded = Json::parse(value.get_ref<const std::string&>(), nullptr, false);
        if (decoded.is_array())
            return task_json::textList(&decoded, "list");
    }
    return {};
}

QList<TaskAssignment> assignmentsFromEmbed(const Json& value, Instant mappedAt)
{
    QList<TaskAssignment> assignments;
    if (!value.is_array())
        return assignments;
    for (const Json& item : value) {
        if (!item.is_object())
            continue;
        const std::optional<QString> id = JsonRead::text(item, "id");
        if (!id || id->isEmpty())
            continue;
        const auto at = [&item](std::string_view key) { return task_json::field(item, key); };
        TaskAssignment assignment;
        assignment.id = *id;
        assignment.taskId = task_json::textOr(at("task_id"), "task_id", QString());
        assignment.actorId = task_json::textOr(at("actor_id"), "actor_id", QString());
        assignment.isAdmin = task_json::flagOr(at("is_admin"), "is_admin", false);
        assignment.role = task_json::optionalText(at("role"), "role");
        const std::optional<QString> assignedAt = JsonRead::text(item, "assigned_at");
        assignment.assignedAt = (assignedAt ? task_json::parseTime(*assignedAt) : std::nullopt).value_or(mappedAt);
        assignment.assignedBy = task_json::textOr(at("assigned_by"), "assigned_by", QString());
        assignment.actorKind = task_json::optionalText(at("actor_kind"), "actor_kind");
        assignment.userName = task_json::textOr(at("user_name"), "user_name", QStringLiteral("Unknown"));
        assignment.userAvatar = task_json::textOr(at("user_avatar"), "user_avatar", QString());
        assignments.append(std::move(assignment));
    }
    return assignments;
}

Task taskFromApiRow(const Json& row, Instant mappedAt)
{
    if (!row.is_object())
        task_json::throwType("task row", "a map");
    task_json::ObjectReader in(row);
    const auto at = [&in](std::string_view key) { return in.field(key); };
    const auto textList = [&at](std::string_view key) {
        const Json* value = at(key);
        return value ? taskTextListFromApi(*value) : QStringList();
    };
    TaskData task;
    task.id = task_json::textOr(at("id"), "id", QString());
    task.title = task_json::textOr(at("title"), "title", QStringLiteral("Untitled Task"));
    task.description = task_json::textOr(at("description"), "description", QString());
    task.questDocument = task_json::textOr(at("quest_document"), "quest_document", QString());
    task.status = task_json::enumOr(at("status"), "status", TaskStatus::todo, taskStatusFromString);
    task.priority = task_json::enumOr(at("priority"), "priority", TaskPriority::medium, taskPriorityFromString);
    task.estimatedHours = task_json::optionalNumber(at("estimated_hours"), "estimated_hours");
    task.actualHours = task_json::optionalNumber(at("actual_hours"), "actual_hours");
    task.timeSpent = task_json::optionalNumber(at("time_spent"), "time_spent").value_or(0);
    if (const Json* team = at("task_assignments"))
        task.questTeam = assignmentsFromEmbed(*team, mappedAt);
    task.parentLinkIds = textList("parent_link_ids");
    if (const Json* links = at("parent_links"))
        task.parentLinks = TaskParentLink::parseList(*links);
    if (const std::optional<QString> role = task_json::optionalText(at("planning_role"), "planning_role"))
        task.planningRole = taskPlanningRoleFromString(*role);
    task.departmentId = task_json::optionalText(at("department_id"), "department_id");
    task.companyId = task_json::optionalText(at("company_id"), "company_id");
    task.subtaskIds = task_json::textList(at("subtask_ids"), "subtask_ids");
    task.dependsOn = task_json::textList(at("depends_on"), "depends_on");
    task.blocks = task_json::textList(at("blocks"), "blocks");
    task.attachedDocumentIds = task_json::textList(at("attached_document_ids"), "attached_document_ids");
    task.attachments = taskApiRowAttachments(at("attachments"));
    task.chatRoomId = task_json::optionalText(at("chat_room_id"), "chat_room_id");
    task.knowledgeReward = task_json::optionalInteger(at("knowledge_reward"), "knowledge_reward").value_or(10);
    if (const Json* costs = at("input_costs"))
        task.inputCosts = Task::parseIntMap(*costs);
    if (const Json* rewards = at("output_rewards"))
        task.outputRewards = Task::parseIntMap(*rewards);
    task.gratificationRating = task_json::optionalInteger(at("gratification_rating"), "gratification_rating");
    task.completionFeedback = task_json::optionalText(at("completion_feedback"), "completion_feedback");
    task.dueDate = task_json::strictTime(at("due_date"), "due_date");
    task.startDate = task_json::strictTime(at("start_date"), "start_date");
    task.completedDate = task_json::strictTime(at("completed_date"), "completed_date");
    task.createdBy = task_json::textOr(at("created_by"), "created_by", QStringLiteral("unknown"));
    task.ownerUserId = task_json::optionalText(at("user_id"), "user_id");
    task.createdAt = task_json::strictTime(at("created_at"), "created_at").value_or(mappedAt);
    task.updatedAt = task_json::strictTime(at("updated_at"), "updated_at").value_or(mappedAt);
    task.lastActivity = task_json::strictTime(at("last_activity"), "last_activity");
    task.isDrifting = task_json::flagOr(at("is_drifting"), "is_drifting", false);
    task.isBlocked = task_json::flagOr(at("is_blocked"), "is_blocked", false);
    task.zoomLevel = task_json::enumOr(at("zoom_level"), "zoom_level", MissionZoomLevel::day, missionZoomLevelFromString);
    task.keyResults = task_json::textOr(at("key_results"), "key_results", QString());
    task.skillTags = task_json::textList(at("skill_tags"), "skill_tags");
    task.teamId = task_json::optionalText(at("team_id"), "team_id");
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
    task.confirmationState =
        task_json::textOr(at("confirmation_state"), "confirmation_state", QStringLiteral("confirmed"));
    task.confirmedByUserId = task_json::optionalText(at("confirmed_by_user_id"), "confirmed_by_user_id");
    task.confirmedAt = task_json::lenientTime(at("confirmed_at"), "confirmed_at");
    task.completedBy = task_json::optionalText(at("completed_by"), "completed_by");
    task.deletedAt = task_json::lenientTime(at("deleted_at"), "deleted_at");
    if (const Json* metadata = at("metadata")) {
        Json parsed = Task::parseMetadata(*metadata);
        if (!parsed.empty())
            task.metadata = std::make_shared<const Json>(std::move(parsed));
    }
    task.following = task_json::optionalFlag(at("following"), "following");
    if (const Json* lock = at("follow_locked_by"))
        task.followLockedBy = followLockTryParse(*lock);
    if (const Json* source = at("source"))
        task.source = TaskSource::tryParse(*source);
    return Task(std::move(task));
}

QList<Task> tasksFromApiRows(const Json& rows, Instant mappedAt)
{
    QList<Task> tasks;
    if (!rows.is_array())
        return tasks;
    tasks.reserve(qsizetype(rows.size()));
    for (const Json& row : rows)
        tasks.append(taskFromApiRow(row, mappedAt));
    return tasks;
}

} // namespace tolvik
