#pragma once

#include "models/stages/blocker.h"
#include "models/tasks/records/new_task.h"
#include "models/wallet/reward_config.h"
#include "models/wallet/reward_effect.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QSharedData>
#include <QExplicitlySharedDataPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tolvik {

class Clock;

// Wire values "private" (shown as "Draft") and "team".
enum class TaskVisibility { private_, team };
// Wire values "day" (shown as "1 Day"), "week", "month", "quarter".
enum class MissionZoomLevel { day, week, month, quarter };
// Wire values "goal", "strategy", "milestone", "project".
enum class TaskPlanningRole { goal, strategy, milestone, project };
// Why following a task cannot be turned off: "owner", "assignee".
enum class FollowLock { owner, assignee };
// The fields a mirrored task may sync back: "title", "description", "status",
// "priority", "due_date".
enum class MirroredTaskField { title, description, status, priority, dueDate };

QString wireValue(TaskVisibility visibility);
QString wireValue(MissionZoomLevel level);
QString wireValue(TaskPlanningRole role);
QString wireValue(FollowLock lock);
QString wireValue(MirroredTaskField field);
QString displayName(TaskVisibility visibility);
QString displayName(MissionZoomLevel level);
// The lower-case label used inside sentences ("due date").
QString sentenceLabel(MirroredTaskField field);

// Exact, case-sensitive matches, else private_ / day.
TaskVisibility taskVisibilityFromString(QStringView wire);
MissionZoomLevel missionZoomLevelFromString(QStringView wire);
// None when nothing matches.
std::optional<TaskPlanningRole> taskPlanningRoleFromString(QStringView wire);
// Any value; none unless it is the text of a member.
std::optional<FollowLock> followLockTryParse(const Json& value);

// A task record could not be read: a value of the wrong kind or a missing
// required one (type), or a date text that is not ISO-8601 (format).
class TaskFormatError : public std::runtime_error
{
public:
    enum class Kind { type, format };
    TaskFormatError(Kind kind, const std::string& what) : std::runtime_error(what), _kind(kind) {}
    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

// One assignee of a task.
struct TaskAssignment
{
    QString id;
    QString taskId;
    QString actorId; // the user or agent account assigned
    bool isAdmin = false;
    std::optional<QString> role;
    Instant assignedAt;
    QString assignedBy;
    std::optional<QString> actorKind;
    std::optional<QString> userName;
    std::optional<QString> userAvatar;

    bool isAgent() const { return actorKind == QLatin1String("agent"); }

    // The camelCase form ("actorId", else "userId"); throws TaskFormatError.
    static TaskAssignment fromJson(const Json& value);
    // The backend's snake_case assignment row; throws TaskFormatError.
    static TaskAssignment fromDatabaseRow(const Json& value);
    Json toJson() const;
    // The display name and avatar do not count.
    bool operator==(const TaskAssignment& other) const;
};

// One parent of a task.
struct TaskParentLink
{
    QString parentId;
    std::optional<QString> parentTitle;
    std::optional<TaskPlanningRole> parentPlanningRole;
    std::optional<QString> stageGroup;
    std::optional<QString> stage;

    // Never fails: a non-list is empty; elements without a non-empty parent id are skipped.
    static QList<TaskParentLink> parseList(const Json& value);
    // "parent_task_id", "parent_title", "parent_planning_role", "stage_group", "stage".
    Json toJson() const;
    bool operator==(const TaskParentLink&) const = default;
};

// The task's place in one stage group (pipeline).
struct TaskStageRef
{
    QString group;
    QString stage;
    bool isTerminal = false;

    // None for anything but a list (the task then has no stages at all); a list,
    // even empty, gives a list of its readable elements.
    static std::optional<QList<TaskStageRef>> parseList(const Json& value);
    // "group", "stage", "is_terminal".
    Json toJson() const;
    bool operator==(const TaskStageRef&) const = default;
};

// A file attached to a task.
struct TaskAttachment
{
    QString url;
    QString kind = QStringLiteral("image");
    QString name;
    QString mimeType;
    QString source; // where the file came from
    std::optional<QString> sourceMessageId;
    std::optional<QString> sourceBugReportId;
    std::optional<QString> aiSummary;

    // "url", "name", "mime_type" and "source" are required texts; throws TaskFormatError.
    static TaskAttachment fromJson(const Json& value);
    Json toJson() const;
    bool operator==(const TaskAttachment&) const = default;
};

// The outside tracker a mirrored task comes from.
struct TaskSource
{
    QString vendor; // the tracker's product key; never empty once parsed
    std::optional<QString> reference;
    std::optional<QString> url;
    std::optional<QString> state;    // the item's state as the tracker names it
    std::optional<QString> assignee; // the assignee's name in the tracker
    QStringList writable;            // wire values of the fields that sync back

    // None unless an object whose "vendor" is a non-empty text.
    static std::optional<TaskSource> tryParse(const Json& value);
    // "vendor", "reference", "url", "state", "assignee", "writable".
    Json toJson() const;

    // The labels of the synced fields in field order: "title", "title and status",
    // "title, description and status"; empty when nothing syncs.
    QString syncedFieldList() const;
    // The note shown beside a mirrored task's source label.
    QString noteFor(const QList<TaskAssignment>& assignees, const QString& productName, bool canEdit,
                    bool isConnected) const;
    // Whether to offer "Connect <product>".
    bool offersConnect(bool canEdit, bool isConnected) const;

    bool operator==(const TaskSource&) const = default;
};

// What the current user may change on a task.
struct TaskMirrorAccess
{
    bool isMirrored = false;
    bool isConnected = false;
    QSet<QString> writableFields;

    // The access of a task without a source.
    static const TaskMirrorAccess& unmirrored();
    bool canChange(MirroredTaskField field) const;
    bool canTrash() const;
    bool operator==(const TaskMirrorAccess&) const = default;
};

using TaskIntMap = QMap<QString, qint64>;

// The named changes of Task::copyWith. A value given replaces the field; none keeps it.
// A clear flag makes its field absent and wins over a value given for it.
struct TaskChanges
{
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> questDocument;
    std::optional<TaskStatus> status;
    std::optional<TaskPriority> priority;
    std::optional<double> estimatedHours;
    std::optional<QList<TaskAssignment>> questTeam;
    std::optional<QStringList> parentLinkIds;
    std::optional<QList<TaskParentLink>> parentLinks;
    std::optional<TaskPlanningRole> planningRole;
    std::optional<TaskIntMap> inputCosts;
    std::optional<TaskIntMap> outputRewards;
    std::optional<bool> isTemplate;
    std::optional<QList<RewardEffect>> rewardEffects;
    std::optional<RewardConfig> rewardConfig;
    std::optional<Instant> dueDate;
    std::optional<Instant> startDate;
    std::optional<Instant> completedDate;
    std::optional<QString> ownerUserId;
    std::optional<Instant> updatedAt;
    std::optional<bool> isBlocked;
    std::optional<QString> keyResults;
    std::optional<QStringList> skillTags;
    std::optional<QString> subTeamId;
    std::optional<QString> cycleId;
    std::optional<double> position;
    std::optional<qint64> subtaskCount;
    std::optional<qint64> subtaskDoneCount;
    std::optional<TaskVisibility> visibility;
    std::optional<bool> canEdit;
    std::optional<QList<Blocker>> blockers;
    std::optional<QString> confirmationState;
    std::optional<QString> confirmedByUserId;
    std::optional<Instant> confirmedAt;
    std::optional<QString> completedBy;
    std::optional<Instant> deletedAt;
    std::optional<bool> isOfflinePending;
    std::optional<QStringList> dependsOn;
    std::optional<QStringList> blocks;
    std::optional<QStringList> attachedDocumentIds;
    std::optional<TaskSource> source;

    bool clearEstimatedHours = false;
    bool clearPlanningRole = false;
    bool clearDueDate = false;
    bool clearStartDate = false;
    bool clearCompletedDate = false;
    bool clearSubTeamId = false;
    bool clearCycleId = false;
    bool clearConfirmedBy = false;
    bool clearConfirmedAt = false;
    bool clearCompletedBy = false;
    bool clearDeletedAt = false;
};

// The fields of one task. A `Task` shares one of these between its copies.
struct TaskData
{
    QString id;
    QString title;
    QString description;
    QString questDocument; // the long body document (Markdown)
    TaskStatus status = TaskStatus::backlog;
    TaskPriority priority = TaskPriority::medium;
    std::optional<double> estimatedHours;
    std::optional<double> actualHours;
    double timeSpent = 0;
    QList<TaskAssignment> questTeam;
    QStringList parentLinkIds;
    QList<TaskParentLink> parentLinks;
    std::optional<QList<TaskStageRef>> stages; // absent and empty differ
    std::optional<TaskPlanningRole> planningRole;
    std::optional<QString> departmentId;
    std::optional<QString> companyId;
    std::optional<QString> categoryId;
    std::optional<QString> chatRoomId;
    std::optional<QString> googleEventId;
    bool isAllDay = false;
    qint64 knowledgeReward = 10;
    TaskIntMap inputCosts;
    TaskIntMap outputRewards;
    bool isTemplate = false;
    std::optional<QString> sourceTemplateId;
    std::optional<QString> sourceTemplateStepId;
    QList<RewardEffect> rewardEffects;
    RewardConfig rewardConfig;
    qint64 trackedMinutes = 0;
    std::optional<qint64> gratificationRating;
    std::optional<QString> completionFeedback;
    std::optional<Instant> dueDate;
    std::optional<Instant> startDate;
    std::optional<Instant> completedDate;
    QString createdBy;
    std::optional<QString> ownerUserId; // absent or empty: the creator owns it
    Instant createdAt;
    Instant updatedAt;
    std::optional<Instant> lastActivity;
    bool isDrifting = false;
    bool isBlocked = false;
    MissionZoomLevel zoomLevel = MissionZoomLevel::day;
    QString keyResults;
    QStringList skillTags;
    std::optional<QString> teamId;
    std::optional<QString> subTeamId;
    std::optional<QString> cycleId;
    std::optional<double> position;
    std::optional<qint64> subtaskCount;
    std::optional<qint64> subtaskDoneCount;
    TaskVisibility visibility = TaskVisibility::private_;
    std::optional<bool> canEdit; // none: the server gave no verdict
    std::optional<QList<Blocker>> blockers;
    QString confirmationState = QStringLiteral("confirmed");
    std::optional<QString> confirmedByUserId;
    std::optional<Instant> confirmedAt;
    std::optional<QString> completedBy;
    std::optional<Instant> deletedAt; // set while the task is in the trash
    bool isOfflinePending = false;
    QStringList subtaskIds;
    QStringList dependsOn;
    QStringList blocks;
    QStringList attachedDocumentIds;
    QList<TaskAttachment> attachments;
    // Free-form metadata: always a JSON object. Shared, never changed in place.
    std::shared_ptr<const Json> metadata;
    std::optional<bool> following;
    std::optional<FollowLock> followLockedBy;
    std::optional<TaskSource> source;
};

// The work item of the whole system, an implicitly shared immutable value: copies share
// one record, reads (`task->title`) never copy it, and `edit()` copies it first when it is
// shared, so a change never shows through another handle. Every change makes a new value
// through copyWith, withCountsFrom, the patch functions or edit() on one's own copy.
class Task
{
public:
    // The one shared empty record: no allocation.
    Task() noexcept = default;
    explicit Task(TaskData data);

    const TaskData* operator->() const noexcept { return d ? &d->data : &emptyData(); }
    const TaskData& operator*() const noexcept { return *operator->(); }
    // The record for writing, copied first when another handle shares it.
    TaskData& edit();
    // Whether both handles hold the same record (then they are equal).
    bool sharesRecordWith(const Task& other) const noexcept { return d == other.d; }

    // The app's camelCase form (the task cache's rows); throws TaskFormatError.
    // Zone-less date texts read as local time.
    static Task fromJson(const Json& value);
    // Keys in the record's order; times as UTC ISO-8601 with "Z".
    Json toJson() const;

    Task copyWith(const TaskChanges& changes) const;
    // This fresh copy with the owner, subtask counts and edit verdict of `older`
    // where it lacks them; blockers kept, else the older ones when blocked, else empty.
    Task withCountsFrom(const Task& older) const;

    // Null or a non-object: empty; other keys by their text; numbers truncated, others 0.
    static TaskIntMap parseIntMap(const Json& value);
    // An object, or the JSON text of one; anything else an empty object.
    static Json parseMetadata(const Json& value);

    // The metadata object (an empty one when none is held).
    const Json& metadataJson() const;
    bool isSample() const;
    // Due, not done, and the clock is past the due date.
    bool isOverdue(const Clock& clock) const;
    TaskMirrorAccess mirrorAccess(bool isConnected) const;

    // isAllDay, canEdit, deletedAt, isOfflinePending, following and followLockedBy do not count.
    bool operator==(const Task& other) const;

private:
    struct Record : QSharedData
    {
        Record() = default;
        explicit Record(TaskData value) : data(std::move(value)) {}
        Record(const Record& other) : QSharedData(other), data(other.data) {}
        TaskData data;
    };

    static const TaskData& emptyData() noexcept;

    // Null stands for the shared empty record, so default and moved-from handles cost nothing.
    QExplicitlySharedDataPointer<Record> d;
};

static_assert(sizeof(Task) == sizeof(void*), "a Task is one pointer");

size_t qHash(const TaskAssignment& assignment, size_t seed = 0);
size_t qHash(const TaskSource& source, size_t seed = 0);
size_t qHash(const TaskMirrorAccess& access, size_t seed = 0);
size_t qHash(const Task& task, size_t seed = 0);

} // namespace tolvik
