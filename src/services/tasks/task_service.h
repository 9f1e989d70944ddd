#pragma once

#include "models/tasks/records/task_etag_store.h"
#include "models/tasks/records/task_patch.h"
#include "models/tasks/records/task_send_outcome.h"
#include "models/sharing/share.h"
#include "models/tasks/records/task.h"
#include "models/tasks/records/task_chat_link.h"
#include "models/tasks/records/task_room_read.h"
#include "models/user/user.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace tolvik {

class AccountSession;
class Clock;

// No answer came at all (no connection, cut off, timed out): a task write may still have landed,
// so it is kept and sent again with the same idempotency key rather than taken back.
inline bool isUnansweredTaskWrite(const BackendApiException& error)
{
    return !error.status() && (error.kind() == BackendErrorKind::network || error.kind() == BackendErrorKind::timeout);
}

// The server refuses a write to a task mirrored from an outside tracker.
class TaskWriteRefusedException : public BackendApiException
{
public:
    TaskWriteRefusedException(QString message, BackendError error);
    const QString& refusal() const { return _message; }

private:
    QString _message;
};

// A write met a newer version of the task; `etag` is the fresh one when the answer gave it.
class TaskConflictException : public BackendApiException
{
public:
    TaskConflictException(QString taskId, std::optional<QString> etag, BackendError error);
    const QString& taskId() const { return _taskId; }
    const std::optional<QString>& etag() const { return _etag; }

private:
    QString _taskId;
    std::optional<QString> _etag;
};

// The outside tracker of a mirrored task cannot be reached.
class TaskMirrorUnavailableException : public BackendApiException
{
public:
    TaskMirrorUnavailableException(QString message, BackendError error);
    const QString& reason() const { return _message; }

private:
    QString _message;
};

// A paged or single-page list read failed; nothing of it is used. Carries the failure's own
// error when the backend gave one.
class TaskListReadException : public BackendApiException
{
public:
    TaskListReadException(QString message, BackendError error);
    const QString& reason() const { return _message; }

private:
    QString _message;
};

struct TaskSubtaskPair
{
    int subtasks = 0;
    int done = 0;
    bool operator==(const TaskSubtaskPair&) const = default;
};

// One answer of the task list.
struct TaskPage
{
    QStringList ancestorIds;
    QList<Json> ancestors;
    std::optional<QString> asOf;
    QStringList ids;
    std::optional<QString> nextCursor;
    QList<Json> rows;
    QHash<QString, TaskSubtaskPair> subtaskCounts;
};

struct TaskFullRead
{
    std::optional<QString> asOf;
    QHash<QString, QStringList> parentLinks;
    QList<Task> tasks;
};

struct TaskDeltaRead
{
    std::optional<QString> asOf;
    QList<Task> changed;
    // The scope's every task id, in order.
    QStringList ids;
    QHash<QString, QStringList> parentLinks;
    QHash<QString, TaskSubtaskPair> subtaskCounts;
};

struct TaskSyncRead
{
    bool gone = false;
    std::optional<Task> task;
    // Gone to the trash (410): deleted, where a plain 404 or 403 may only mean out of reach.
    bool trashed = false;
};

// The version of a task the server holds now: its ETag and its row's "updated_at".
struct TaskVersion
{
    std::optional<QString> etag;
    std::optional<Instant> updatedAt;
};

struct TaskSearchPage
{
    std::optional<QString> nextCursor;
    QList<Task> tasks;
};


// What a new task starts with.
struct TaskCreateRequest
{
    QString title;
    QString description;
    TaskStatus status = TaskStatus::todo;
    TaskPriority priority = TaskPriority::medium;
    QString creatorId;
    std::optional<QString> workspaceId;
    QStringList parentIds;
    std::optional<TaskPlanningRole> planningRole;
    std::optional<QString> id;
    std::optional<QString> idempotencyKey;
    std::optional<QString> questDocument;
    std::optional<double> estimatedHours;
    std::optional<Instant> dueDate;
    std::optional<Instant> startDate;
    int knowledgeReward = 10;
    std::optional<Json> inputCosts;
    std::optional<Json> outputRewards;
    std::optional<QStringList> skillTags;
    std::optional<std::pair<QString, QString>> parentStage; // stage group, stage
    std::optional<QString> subTeamId;
    bool isTemplate = false;
    TaskVisibility visibility = TaskVisibility::private_;
    std::function<void(const QList<GroupShare>&)> onGroupShares;
};

// The client of the backend's task endpoints under "/api/v1/tasks", one per account session,
// and the ETag store of the task write chain: the ETag the backend last gave for each task,
// in memory only.
class TaskService final : public TaskEtagStore
{
public:
    // The signed-in user as the sign-in knows it; none when it cannot be read.
    using SignedInUserReader = std::function<QCoro::Task<std::optional<User>>()>;
    // The signed-in user's id now, which decides the drafts a read may keep; none drops them all.
    using ViewerIdReader = std::function<std::optional<QString>()>;

    static constexpr int kMaxListPages = 200;
    static constexpr int kBatchSize = 200;
    static constexpr int kChatLinkBatchSize = 100;
    // Longer row lists are mapped on the CPU pool.
    static constexpr qsizetype kRowsMappedInPlace = 20;

    // `clock` stamps queued writes and creations, and stands for rows without their own times.
    TaskService(BackendJsonClient client, SignedInUserReader signedInUser, Clock& clock, ViewerIdReader viewerId);
    static TaskService& of(AccountSession& session);

    // List reads; a failing page fails the whole read with TaskListReadException.
    [[nodiscard]] QCoro::Task<TaskFullRead> getAllTasksWithParentLinks(std::optional<QString> workspaceId);
    [[nodiscard]] QCoro::Task<TaskDeltaRead> getAllTasksChanges(QString since, std::optional<QString> workspaceId);
    [[nodiscard]] QCoro::Task<QList<Task>> getTasksByParentId(QString parentId);
    // Throws on a failed read, so an empty room is never a failure in disguise.
    [[nodiscard]] QCoro::Task<TaskRoomRead> getTasksByChatRoomWithSubtaskCounts(QString roomId);
    [[nodiscard]] QCoro::Task<QList<Task>> getTrashedTasks();
    [[nodiscard]] QCoro::Task<TaskSearchPage> searchTasksToLink(QString text, std::optional<QString> cursor,
                                                                QString excludeTaskId,
                                                                std::optional<QString> workspaceId);
    [[nodiscard]] QCoro::Task<TaskSearchPage> searchGoals(QString text, std::optional<QString> cursor,
                                                          QString workspaceId);
    [[nodiscard]] QCoro::Task<TaskSearchPage> searchTasksToPlaceUnder(QString text, std::optional<QString> cursor,
                                                                      QString taskId,
                                                                      std::optional<QString> workspaceId);

    // Single and batch reads.
    [[nodiscard]] QCoro::Task<TaskSyncRead> fetchTaskForSync(QString taskId);
    [[nodiscard]] QCoro::Task<std::optional<Task>> getTaskById(QString taskId);
    // The task's current version, for a queued write made without an ETag; none when the task
    // does not read (gone, refused). Records nothing in the ETag map; throws the backend's error
    // when no answer came.
    [[nodiscard]] QCoro::Task<std::optional<TaskVersion>> readTaskVersion(QString taskId);
    // None when any batch fails.
    [[nodiscard]] QCoro::Task<std::optional<QList<Task>>> getTasksByIds(QStringList taskIds);
    [[nodiscard]] QCoro::Task<QList<Task>> searchTasks(QString text, int limit);
    // As searchTasks, but none when the search failed (a picker shows the failure, not an empty list).
    [[nodiscard]] QCoro::Task<std::optional<QList<Task>>> findTasks(QString text, int limit);
    [[nodiscard]] QCoro::Task<std::optional<QList<Task>>> getTemplates(std::optional<QString> workspaceId);
    [[nodiscard]] QCoro::Task<QList<TaskAssignment>> getTaskAssignments(QString taskId);
    // As getTaskAssignments, but none when the read failed (a room sync must not read it as nobody).
    [[nodiscard]] QCoro::Task<std::optional<QList<TaskAssignment>>> findTaskAssignments(QString taskId);
    [[nodiscard]] QCoro::Task<std::optional<QList<TaskChatLink>>> getChatLinks(QStringList taskIds);

    // Writes.
    // None when the server refused it; a create that got no answer at all throws its
    // BackendApiException (isUnansweredTaskWrite), as it may have landed.
    [[nodiscard]] QCoro::Task<std::optional<Task>> createTask(TaskCreateRequest request);
    [[nodiscard]] QCoro::Task<std::optional<Task>> createTemplate(QString templateId, std::optional<QString> workspaceId);
    // A quest made from the template with all its steps: the new quest's id, none on any failure.
    [[nodiscard]] QCoro::Task<std::optional<QString>> applyTemplate(QString templateId);
    // Never throws. `idempotencyKey` none: a fresh one.
    [[nodiscard]] QCoro::Task<TaskSendOutcome> sendTaskPatch(QString taskId, TaskPatchMap patch,
                                                             std::optional<QString> etag,
                                                             std::optional<QString> idempotencyKey = std::nullopt);
    // The offline queue's field write, with the app's keys, made against `ifMatch` when given;
    // throws TaskConflictException (412), TaskWriteRefusedException, and the backend's error for
    // any other answer that is not a success. The task is the answer's row (read back only
    // when the answer carries none); none: written, but no task came back.
    [[nodiscard]] QCoro::Task<std::optional<Task>> updateTask(QString taskId, TaskPatchMap fields,
                                                              std::optional<QString> idempotencyKey = std::nullopt,
                                                              std::optional<QString> ifMatch = std::nullopt);
    // True on success; throws TaskWriteRefusedException or TaskMirrorUnavailableException, and
    // the BackendApiException of a send that got no answer at all (isUnansweredTaskWrite).
    [[nodiscard]] QCoro::Task<bool> deleteTask(QString taskId, std::optional<QString> idempotencyKey = std::nullopt);
    [[nodiscard]] QCoro::Task<bool> restoreTask(QString taskId);
    [[nodiscard]] QCoro::Task<bool> assignUserToTask(QString actorId, QString assignedById, QString taskId,
                                                     QString avatarUrl, QString userName,
                                                     std::optional<QString> role = std::nullopt);
    [[nodiscard]] QCoro::Task<bool> removeUserFromTask(QString taskId, QString userId);
    [[nodiscard]] QCoro::Task<Json> confirmTask(QString taskId);
    [[nodiscard]] QCoro::Task<std::optional<Task>> updateHierarchy(QString taskId, std::optional<QString> sourceParentId,
                                                                   std::optional<QString> targetParentId, bool add,
                                                                   bool remove,
                                                                   std::optional<QString> beforeTaskId = std::nullopt);
    // Applies `edit` to the task's attached documents as the server has them now, written with the
    // read's ETag; a concurrent write (412) reads and edits again, three attempts in all. The task as
    // written, or none when it could not be read or written.
    [[nodiscard]] QCoro::Task<std::optional<Task>> editAttachedDocuments(
        QString taskId, std::function<QStringList(const QStringList&)> edit);
    using ChatLinkErrorSink = std::function<void(std::exception_ptr)>;
    [[nodiscard]] QCoro::Task<std::optional<TaskChatLink>> connectChat(QString taskId, QString roomId,
                                                                       std::optional<QString> fromTaskId = std::nullopt,
                                                                       ChatLinkErrorSink onError = {});
    [[nodiscard]] QCoro::Task<bool> disconnectChat(QString taskId, QString roomId);

    // TaskEtagStore.
    std::optional<QString> etagFor(const QString& taskId) const override;
    QString writeEtag(const QString& taskId, const QString& etag) override;
    std::optional<QString> forgetEtag(const QString& taskId) override;
    void clearEtags() override;

    // The refusal or unavailability message of an answer; none for any other answer.
    static std::optional<QString> writeRefusal(const BackendAnswer& answer);
    static std::optional<QString> writeUnavailable(const BackendAnswer& answer);
    // The rows of an answer's list that reach the viewer (taskRowReachesViewer), mapped in place or
    // on the CPU pool by their number.
    [[nodiscard]] QCoro::Task<QList<Task>> parseRows(QList<Json> rows) const;

    // What reading an answer's rows needs of the service: the viewer and the clock.
    struct RowReading
    {
        std::optional<QString> viewerId;
        const Clock* clock = nullptr;
    };

private:
    // Taken before a request goes out: the answer is read with it alone, as the session (and the
    // service with it) can end before the answer comes.
    RowReading rowReading() const;
    [[nodiscard]] QCoro::Task<TaskPage> requireTaskPage(Json query) const;
    [[nodiscard]] QCoro::Task<QList<TaskPage>> requireAllTaskPages(Json query) const;
    [[nodiscard]] QCoro::Task<QList<Json>> fetchTaskRows(Json query) const;
    [[nodiscard]] QCoro::Task<TaskSearchPage> searchPage(Json query, QString excludeTaskId) const;
    [[nodiscard]] QCoro::Task<bool> sendLifecycle(QByteArray method, QString path,
                                                  std::optional<QString> idempotencyKey);
    void recordEtag(const QString& taskId, const BackendAnswer& answer);
    // Every request goes through here: an answer that arrives after the account's session (and so
    // this service) has ended throws as signed out, so no caller's frame reads a dead service.
    [[nodiscard]] QCoro::Task<BackendAnswer> send(BackendExchange call) const;

    BackendJsonClient _client;
    SignedInUserReader _signedInUser;
    Clock& _clock;
    ViewerIdReader _viewerId;
    QHash<QString, QString> _etags;
    AliveToken _alive;
};

} // namespace tolvik
