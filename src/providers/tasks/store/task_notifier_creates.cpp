// The task store's creates: optimistic tasks made on the device under their final id and sent
// through the write chain, awaited creates (queued while offline), and templates.

#include "providers/tasks/store/task_notifier.h"

#include "database/tasks/task_cache_helper.h"
#include "models/sharing/share.h"
#include "models/tasks/list/duplicate_task_titles.h"
#include "services/analytics/analytics.h"
#include "services/tasks/task_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

const QLoggingCategory& taskCreatesLog()
{
    return logCategory("tasks.creates");
}

QString taskCreatesNewId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString taskCreatesDuplicateText(const QString& title)
{
    return QStringLiteral("A task titled \"") + title + QStringLiteral("\" already exists");
}

Json taskCreatesTextList(const QStringList& texts)
{
    Json out = Json::array();
    for (const QString& text : texts)
        out.push_back(text.toStdString());
    return out;
}

Json taskCreatesTime(const std::optional<Instant>& at)
{
    // UTC with "Z": a zone-less time would be read in whatever zone the replay runs in.
    return at ? Json(formatWireTime(*at).toStdString()) : Json();
}

// The queue's form of a create (what the replay reads back), in the queue's key order.
Json taskCreatesQueueBody(const TaskCreateRequest& request)
{
    Json body = Json::object();
    body["title"] = request.title.toStdString();
    body["description"] = request.description.toStdString();
    body["created_by"] = request.creatorId.toStdString();
    body["status"] = wireValue(request.status).toStdString();
    body["priority"] = wireValue(request.priority).toStdString();
    body["due_date"] = taskCreatesTime(request.dueDate);
    body["start_date"] = taskCreatesTime(request.startDate);
    body["parent_ids"] = taskCreatesTextList(request.parentIds);
    body["planning_role"] = request.planningRole ? Json(wireValue(*request.planningRole).toStdString()) : Json();
    body["skill_tags"] = nullptr;
    body["input_costs"] = nullptr;
    body["output_rewards"] = nullptr;
    body["estimated_hours"] = request.estimatedHours ? Json(*request.estimatedHours) : Json();
    body["knowledge_reward"] = request.knowledgeReward;
    body["team_id"] = request.workspaceId ? Json(request.workspaceId->toStdString()) : Json();
    if (request.questDocument && !request.questDocument->isEmpty())
        body["quest_document"] = request.questDocument->toStdString();
    if (request.parentStage)
        body["parent_stage"] = Json{{"group", request.parentStage->first.toStdString()},
                                    {"stage", request.parentStage->second.toStdString()}};
    if (request.subTeamId)
        body["sub_team_id"] = request.subTeamId->toStdString();
    if (request.isTemplate)
        body["is_template"] = true;
    body["visibility"] = wireValue(request.visibility).toStdString();
    return body;
}

// The people a queued create assigns once it is made, the creator aside (the server assigns
// them), and whether the creator leaves it: what the send assigns after an answered create.
void taskCreatesQueueAssignees(Json& body, const Task& task)
{
    Json people = Json::array();
    for (const TaskAssignment& assignee : task->questTeam) {
        if (assignee.actorId.isEmpty() || assignee.actorId == task->createdBy)
            continue;
        people.push_back(Json{{"actor_id", assignee.actorId.toStdString()},
                              {"assigned_by", assignee.assignedBy.toStdString()},
                              {"user_name", assignee.userName.value_or(QString()).toStdString()},
                              {"user_avatar", assignee.userAvatar.value_or(QString()).toStdString()}});
    }
    if (!people.empty())
        body["assignees"] = std::move(people);
    if (task->questTeam.isEmpty() && !task->createdBy.isEmpty())
        body["unassign_creator"] = true;
}

[[nodiscard]] QCoro::Task<bool> taskCreatesNothingSent()
{
    co_return false;
}

} // namespace

TaskCreateLinks taskCreateLinks(Analytics& analytics)
{
    TaskCreateLinks links;
    Analytics* target = &analytics;
    links.captureEvent = [target](const QString& event, const Json& properties) { target->capture(event, properties); };
    return links;
}

TaskCreates::TaskCreates(TaskNotifier& store, TaskStoreSteps& steps)
    : _store(store)
    , _steps(steps)
{
}

void TaskCreates::setCreateLinks(TaskCreateLinks links)
{
    _createLinks = std::move(links);
}

QString TaskCreates::creatorIdNow() const
{
    if (const std::optional<QString> userId = _steps.signedInUserId())
        return *userId;
    return _store.state().currentUserId.value_or(QString());
}

Task TaskCreates::newLocalTask(const QString& id, Instant now) const
{
    TaskData data;
    data.id = id;
    data.status = TaskStatus::todo;
    data.priority = TaskPriority::none;
    data.timeSpent = 0;
    data.knowledgeReward = 10;
    data.trackedMinutes = 0;
    data.createdAt = now;
    data.updatedAt = now;
    data.zoomLevel = MissionZoomLevel::day;
    data.visibility = TaskVisibility::private_;
    data.confirmationState = QStringLiteral("confirmed");
    data.isOfflinePending = false;
    return Task(std::move(data));
}

std::optional<std::pair<QString, QString>> TaskCreates::parentStageOf(const Task& task)
{
    for (const TaskParentLink& link : task->parentLinks) {
        if (link.stageGroup && link.stage)
            return std::make_pair(*link.stageGroup, *link.stage);
    }
    return std::nullopt;
}

void TaskCreates::bumpSubtaskCount(const QString& parentId)
{
    TaskState next = _store.state();
    const auto bump = [&parentId](QList<Task>& list) {
        for (Task& task : list) {
            if (task->id == parentId)
                task.edit().subtaskCount = task->subtaskCount.value_or(0) + 1;
        }
    };
    bump(next.tasks);
    for (QList<Task>& children : next.subtasksByParent)
        bump(children);
    _steps.setTaskState(std::move(next));
}

std::optional<QString> TaskCreates::createTaskOptimistic(QStringList parentIds, OptimisticTaskOptions options)
{
    if (parentIds.isEmpty()) {
        if (const std::optional<QString> duplicate =
                firstDuplicateTopLevelTitle(_store.state().tasks, {options.title})) {
            _store.edits().notify(taskCreatesDuplicateText(*duplicate));
            return std::nullopt;
        }
    }
    const QString id = taskCreatesNewId();
    const Instant now = _steps.clock().now();
    const QString creator = creatorIdNow();

    std::optional<QString> teamId = _steps.activeWorkspaceId();
    if (!parentIds.isEmpty()) {
        // A child lives in its parent's team, even when the parent has none.
        if (const std::optional<Task> parent = _store.state().taskById(parentIds.first()))
            teamId = (*parent)->teamId;
    }

    QList<TaskAssignment> assignees;
    if (options.assignees) {
        assignees = *options.assignees;
    } else {
        const std::optional<User> me =
            _store.edits().signedInUser();
        TaskAssignment own;
        own.id = id;
        own.taskId = id;
        own.actorId = creator;
        own.isAdmin = false;
        own.assignedAt = now;
        own.assignedBy = creator;
        if (me) {
            own.userName = me->displayName;
            own.userAvatar = me->avatarUrl;
        }
        assignees.append(own);
    }

    QList<TaskParentLink> links;
    if (options.parentStage) {
        for (const QString& parentId : std::as_const(parentIds)) {
            TaskParentLink link;
            link.parentId = parentId;
            link.stageGroup = options.parentStage->first;
            link.stage = options.parentStage->second;
            links.append(link);
        }
    }

    Task task = newLocalTask(id, now);
    TaskData& data = task.edit();
    data.title = options.title;
    data.status = options.status;
    data.priority = options.priority;
    data.questTeam = assignees;
    data.parentLinkIds = parentIds;
    data.parentLinks = links;
    data.createdBy = creator;
    data.teamId = teamId;
    data.subTeamId = options.subTeamId;

    for (const QString& parentId : std::as_const(parentIds)) {
        const auto children = _store.state().subtasksByParent.constFind(parentId);
        if (children != _store.state().subtasksByParent.constEnd()) {
            QList<Task> shown = *children;
            shown.append(task);
            TaskState next = _store.state();
            next.subtasksByParent.insert(parentId, std::move(shown));
            _steps.setTaskState(std::move(next));
        } else {
            bumpSubtaskCount(parentId);
        }
    }
    TaskState next = _store.state();
    next.tasks.append(task);
    _steps.setTaskState(std::move(next));

    runCreate(task);
    return id;
}

void TaskCreates::runCreate(Task task)
{
    // Signed out: nowhere to send it.
    if (!_steps.taskService() || !_store.isLive() || _store.state().pendingCreates.contains(task->id))
        return;
    TaskState next = _store.state();
    next.pendingCreates.insert(task->id);
    _steps.setTaskState(std::move(next));
    // Two creates in flight at once may reach the server in either order.
    std::optional<Completer<>> before;
    Completer<> sent;
    if (!task->parentLinkIds.isEmpty()) {
        const QString& parentId = task->parentLinkIds.first();
        if (const auto last = _lastChildCreate.constFind(parentId); last != _lastChildCreate.constEnd())
            before = *last;
        _lastChildCreate.insert(parentId, sent);
    }
    spawn(runCreateJob(std::move(task), std::move(before), sent), "creating a task");
}

QCoro::Task<void> TaskCreates::runCreateJob(Task task, std::optional<Completer<>> before, Completer<> sent)
{
    QPointer<TaskNotifier> self(&_store);
    const QString taskId = task->id;
    const QString parentId = task->parentLinkIds.value(0);
    const int epoch = _store.writes().epoch();
    try {
        auto send = [self, task, before](const TaskWriteScope&) -> QCoro::Task<bool> {
            if (!self || !self->isLive())
                return taskCreatesNothingSent();
            return self->creates().sendCreateAfter(task, before);
        };
        static_cast<void>(co_await _store.writes().enqueue<bool>(taskId, std::move(send), false));
    } catch (...) {
        logCaughtFailure(taskCreatesLog(), "creating a task");
    }
    // Answered, failed or queued: the next sibling's create may go.
    sent.complete();
    if (self && !parentId.isEmpty()) {
        const auto last = _lastChildCreate.find(parentId);
        if (last != _lastChildCreate.end() && last->isDone())
            _lastChildCreate.erase(last);
    }
    // A switch of user or workspace has emptied the pending creates already.
    if (!self || !self->isLive() || _store.writes().epoch() != epoch)
        co_return;
    TaskState next = _store.state();
    if (next.pendingCreates.remove(taskId))
        _steps.setTaskState(std::move(next));
}

QCoro::Task<TaskCreates::CreateSend> TaskCreates::sendJournaledCreate(TaskCreateRequest request, Json journalBody)
{
    QPointer<TaskNotifier> self(&_store);
    const QString taskId = request.id.value_or(QString());
    const QString key = taskCreatesNewId();
    request.idempotencyKey = key;
    const TaskWriteScope scope = _store.writes().scope();
    std::optional<QString> journalRow;
    if (_steps.cache()) {
        TaskJournaledWrite write;
        write.operation = QString::fromLatin1(task_queue_ops::create);
        write.taskId = taskId;
        write.payload = std::move(journalBody);
        write.payload["id"] = taskId.toStdString();
        write.idempotencyKey = key;
        try {
            journalRow = co_await _steps.cache()->journalWrite(std::move(write));
        } catch (...) {
            // Sent all the same; only a kill before the answer would lose it.
            logCaughtFailure(taskCreatesLog(), "journaling a task create");
        }
        if (!self || !self->isLive())
            co_return CreateSend{};
    }
    TaskService& service = *_steps.taskService();
    CreateSend sent;
    bool unanswered = false;
    try {
        sent.created = co_await service.createTask(std::move(request));
    } catch (const BackendApiException& error) {
        logCaughtFailure(taskCreatesLog(), "sending a task create");
        unanswered = isUnansweredTaskWrite(error);
    } catch (...) {
        logCaughtFailure(taskCreatesLog(), "sending a task create");
    }
    if (!self)
        co_return sent;
    if (!sent.created && !unanswered && self->isLive() && !_store.writes().isStale(scope)) {
        // The create may have landed although its answer was lost.
        try {
            sent.created = co_await service.getTaskById(taskId);
        } catch (...) {
            logCaughtFailure(taskCreatesLog(), "reading back a task create");
        }
        if (!self)
            co_return sent;
    }
    if (!sent.created && unanswered && journalRow && self->isLive() && !_store.writes().isStale(scope)) {
        // Not a failure: the create stays queued with its key and goes out first when the
        // backend answers, the task's later writes behind it.
        _steps.cache()->releaseJournaledWrite(*journalRow);
        _store.offlineWrites().noteUnansweredWrite(taskId);
        sent.waiting = true;
        co_return sent;
    }
    // Without an answer in a scope that went away nothing records it: the row stays for the
    // next start's replay.
    const bool unsettled = !sent.created && (!self->isLive() || _store.writes().isStale(scope));
    if (journalRow && !unsettled) {
        try {
            static_cast<void>(co_await _steps.cache()->removeJournaledWrite(*journalRow));
        } catch (...) {
            logCaughtFailure(taskCreatesLog(), "removing a settled task create from the journal");
        }
    }
    co_return sent;
}

void TaskCreates::mergeServerTask(const Task& serverTask)
{
    const QString& taskId = serverTask->id;
    const std::optional<Task> held = _store.state().taskById(taskId);
    if (!held)
        return;
    Task next = serverTask.withCountsFrom(*held);
    // Fields with writes still on their way keep what the user sees.
    TaskPatchMap kept;
    for (const QString& field : _store.writes().writers().fieldsOwned(taskId))
        kept.set(field, taskFieldValue(*held, field));
    if (!kept.isEmpty())
        next = applyTaskPatch(next, kept);
    _steps.replaceTask(next);
}

QCoro::Task<bool> TaskCreates::sendCreateAfter(Task task, std::optional<Completer<>> before)
{
    if (before) {
        QPointer<TaskNotifier> self(&_store);
        try {
            co_await before->task();
        } catch (...) {
            // A sibling whose create went with the store: nothing to keep the order behind.
            logCaughtFailure(taskCreatesLog(), "waiting for the sibling created before");
        }
        before.reset();
        if (!self || !self->isLive())
            co_return false;
    }
    co_return co_await sendCreate(std::move(task));
}

QCoro::Task<bool> TaskCreates::sendCreate(Task task)
{
    QPointer<TaskNotifier> self(&_store);
    const TaskWriteScope scope = _store.writes().scope();
    auto shares = std::make_shared<QList<GroupShare>>();

    TaskCreateRequest request;
    request.creatorId = task->createdBy;
    request.description = QString();
    request.parentIds = task->parentLinkIds;
    request.planningRole = task->planningRole;
    request.priority = task->priority;
    request.status = task->status;
    request.workspaceId = task->teamId;
    request.title = task->title;
    request.id = task->id;
    request.parentStage = parentStageOf(task);
    request.subTeamId = task->subTeamId;
    request.isTemplate = task->isTemplate;
    request.visibility = task->visibility;
    request.onGroupShares = [shares](const QList<GroupShare>& given) { *shares = given; };
    Json journalBody = taskCreatesQueueBody(request);
    taskCreatesQueueAssignees(journalBody, task);

    if (_store.offlineWrites().queuesWritesFor(task->id)) {
        // Offline or the backend away: the create waits in the queue, its edits behind it.
        bool queued = false;
        if (_steps.cache()) {
            try {
                co_await _steps.cache()->queueOfflineTask(task->id, std::move(journalBody));
                queued = true;
            } catch (...) {
                logCaughtFailure(taskCreatesLog(), "queueing a task create");
            }
        }
        if (!self || !self->isLive() || _store.writes().isStale(scope))
            co_return false;
        if (!queued) {
            _store.writes().failures().recordCreateFailure(task->id, task);
            co_return false;
        }
        _store.offlineWrites().noteQueuedWrite(task->id);
        _store.edits().persist();
        co_return false;
    }
    const CreateSend send = co_await sendJournaledCreate(std::move(request), std::move(journalBody));
    const std::optional<Task>& created = send.created;
    if (!self || !self->isLive() || _store.writes().isStale(scope))
        co_return created.has_value();
    if (send.waiting) {
        _store.offlineWrites().noteQueuedWrite(task->id);
        _store.edits().persist();
        co_return false;
    }
    if (!created) {
        _store.writes().failures().recordCreateFailure(task->id, task);
        co_return false;
    }
    _store.writes().failures().clear(task->id);
    mergeServerTask(*created);
    _store.edits().announceGroupShares(task->id, *shares);

    // The server assigns the creator by itself.
    for (const TaskAssignment& assignee : task->questTeam) {
        if (assignee.actorId.isEmpty() || assignee.actorId == task->createdBy)
            continue;
        static_cast<void>(co_await _store.edits().assignUserToTask(task->id, assignee));
        if (!self || !self->isLive())
            co_return true;
    }
    if (task->questTeam.isEmpty() && !task->createdBy.isEmpty())
        static_cast<void>(co_await _store.edits().removeUserFromTask(task->id, task->createdBy));
    co_return true;
}

QCoro::Task<std::optional<Task>> TaskCreates::createTaskOffline(NewTaskRequest request, std::optional<QString> queuedId)
{
    if (!_steps.cache())
        throw std::runtime_error("no task cache to queue the task in");
    QPointer<TaskNotifier> self(&_store);
    const QString id = queuedId.value_or(taskCreatesNewId());
    Task task = newLocalTask(id, _steps.clock().now());
    TaskData& data = task.edit();
    data.title = request.title;
    data.description = request.description;
    data.questDocument = request.questDocument.value_or(QString());
    data.status = request.status;
    data.priority = request.priority;
    data.estimatedHours = request.estimatedHours;
    data.parentLinkIds = request.parentIds;
    data.dueDate = request.dueDate;
    data.startDate = request.startDate;
    data.createdBy = request.creatorId;
    data.teamId = _steps.activeWorkspaceId();
    data.isOfflinePending = true;

    TaskCreateRequest queued;
    queued.title = request.title;
    queued.description = request.description;
    queued.creatorId = request.creatorId;
    queued.status = request.status;
    queued.priority = request.priority;
    queued.dueDate = request.dueDate;
    queued.startDate = request.startDate;
    queued.parentIds = request.parentIds;
    queued.estimatedHours = request.estimatedHours;
    queued.workspaceId = _steps.activeWorkspaceId();
    queued.questDocument = request.questDocument;

    // Queued before it shows: a task kept nowhere is never shown as created.
    if (!queuedId)
        co_await _steps.cache()->queueOfflineTask(id, taskCreatesQueueBody(queued));
    if (!self || !self->isLive())
        co_return task;
    TaskState next = _store.state();
    next.tasks.append(task);
    _steps.setTaskState(std::move(next));
    _store.selectTask(task);
    _store.offlineWrites().noteQueuedWrite(id);
    co_await _store.edits().persistNow();
    co_return task;
}

QCoro::Task<std::optional<Task>> TaskCreates::createTask(NewTaskRequest request)
{
    if (request.parentIds.isEmpty()) {
        if (const std::optional<QString> duplicate = firstDuplicateTopLevelTitle(_store.state().tasks, {request.title}))
            throw DuplicateTaskException(*duplicate);
    }
    QPointer<TaskNotifier> self(&_store);
    std::optional<QString> failure;
    try {
        if (!_steps.isOnline() || _store.offlineWrites().backendAway())
            co_return co_await createTaskOffline(std::move(request));
        if (!_steps.taskService())
            throw std::runtime_error("Not signed in");
        TaskCreateRequest create;
        create.id = taskCreatesNewId();
        create.creatorId = request.creatorId;
        create.description = request.description;
        create.parentIds = request.parentIds;
        create.priority = request.priority;
        create.status = request.status;
        create.workspaceId = _steps.activeWorkspaceId();
        create.title = request.title;
        create.questDocument = request.questDocument;
        create.estimatedHours = request.estimatedHours;
        create.dueDate = request.dueDate;
        create.startDate = request.startDate;
        create.knowledgeReward = 10;
        Json journalBody = taskCreatesQueueBody(create);
        const QString createdId = create.id.value_or(QString());
        const CreateSend send = co_await sendJournaledCreate(std::move(create), std::move(journalBody));
        const std::optional<Task>& created = send.created;
        if (!self || !self->isLive())
            co_return created;
        if (send.waiting)
            co_return co_await createTaskOffline(std::move(request), createdId);
        if (!created) {
            _steps.setTaskState(
                _store.state().copyWith({.error = QStringLiteral("Failed to create task - no task returned")}));
            co_return std::nullopt;
        }
        if (_createLinks.captureEvent) {
            _createLinks.captureEvent(QStringLiteral("task_created"),
                                      Json{{"priority", wireValue(request.priority).toStdString()},
                                           {"status", wireValue(request.status).toStdString()},
                                           {"has_due_date", request.dueDate.has_value()}});
        }
        TaskState next = _store.state();
        const auto same = std::find_if(next.tasks.begin(), next.tasks.end(),
                                       [&created](const Task& held) { return held->id == (*created)->id; });
        if (same != next.tasks.end())
            *same = *created;
        else
            next.tasks.append(*created);
        next.error.reset();
        next.selectedTask = *created;
        _steps.setTaskState(std::move(next));
        co_return created;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (self && self->isLive())
        _steps.setTaskState(_store.state().copyWith({.error = QStringLiteral("Failed to create task: ") + *failure}));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TaskCreates::createTemplate()
{
    QPointer<TaskNotifier> self(&_store);
    const QString id = taskCreatesNewId();
    const std::optional<QString> workspaceId = _steps.activeWorkspaceId();
    Task placeholder = newLocalTask(id, _steps.clock().now());
    TaskData& data = placeholder.edit();
    data.isTemplate = true;
    data.createdBy = creatorIdNow();
    data.teamId = workspaceId;
    TaskState next = _store.state();
    next.templates.prepend(placeholder);
    _steps.setTaskState(std::move(next));

    std::optional<Task> answer;
    if (_steps.taskService()) {
        TaskService& service = *_steps.taskService();
        try {
            answer = co_await service.createTemplate(id, workspaceId);
        } catch (...) {
            logCaughtFailure(taskCreatesLog(), "creating a template");
        }
    }
    if (!self || !self->isLive())
        co_return answer ? std::optional<QString>((*answer)->id) : std::nullopt;
    if (answer)
        co_return (*answer)->id;
    TaskState without = _store.state();
    without.templates.removeIf([&id](const Task& held) { return held->id == id; });
    _steps.setTaskState(std::move(without));
    _store.edits().notify(QStringLiteral("Failed to create template"));
    co_return std::nullopt;
}

QCoro::Task<void> TaskCreates::loadTemplates()
{
    QPointer<TaskNotifier> self(&_store);
    _steps.setTaskState(_store.state().copyWith({.isTemplatesLoading = true}));
    std::optional<QList<Task>> read;
    if (_steps.taskService()) {
        TaskService& service = *_steps.taskService();
        try {
            read = co_await service.getTemplates(_steps.activeWorkspaceId());
        } catch (...) {
            logCaughtFailure(taskCreatesLog(), "reading the templates");
        }
    }
    if (!self || !self->isLive())
        co_return;
    TaskStateChanges changes;
    changes.isTemplatesLoading = false;
    if (read)
        changes.templates = std::move(*read);
    _steps.setTaskState(_store.state().copyWith(changes));
}

} // namespace tolvik
