#include "services/tasks/offline_task_sync_service.h"

#include "database/tasks/task_cache_helper.h"
#include "services/tasks/task_service.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <memory>
#include <utility>

namespace tolvik {

namespace {

const QLoggingCategory& offlineSyncLog()
{
    return logCategory("tasks.offline_sync");
}

std::optional<QString> offlineSyncText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// A list's entries as text: texts as they are, other scalars in their JSON form.
QStringList offlineSyncTextList(const Json& object, const char* key)
{
    QStringList out;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return out;
    for (const Json& entry : *it) {
        if (entry.is_string())
            out.append(QString::fromStdString(entry.get<std::string>()));
        else if (!entry.is_null() && !entry.is_structured())
            out.append(QString::fromStdString(entry.dump()));
    }
    return out;
}

std::optional<Instant> offlineSyncTime(const Json& object, const char* key)
{
    const std::optional<QString> text = offlineSyncText(object, key);
    // The store writes zone-less times in the user's zone.
    return text ? parseIsoLenient(*text, ZonelessAs::Local) : std::nullopt;
}

// A map of text to whole numbers; none when absent or not a map.
std::optional<Json> offlineSyncAmounts(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_object())
        return std::nullopt;
    Json out = Json::object();
    for (auto entry = it->begin(); entry != it->end(); ++entry) {
        if (entry.value().is_number_integer())
            out[entry.key()] = entry.value().get<qint64>();
        else if (entry.value().is_number())
            out[entry.key()] = static_cast<qint64>(entry.value().get<double>());
    }
    return out;
}

// The create request a queued create stands for; none when its required texts are missing.
std::optional<TaskCreateRequest> offlineSyncCreateRequest(const TaskQueueRow& row)
{
    const Json payload = row.sendablePayload();
    const std::optional<QString>& key = row.idempotencyKey;
    const std::optional<QString> title = offlineSyncText(payload, "title");
    const std::optional<QString> creator = offlineSyncText(payload, "created_by");
    if (!title || !creator)
        return std::nullopt;
    TaskCreateRequest request;
    request.id = offlineSyncText(payload, "id");
    request.idempotencyKey = key;
    request.title = *title;
    request.creatorId = *creator;
    request.description = offlineSyncText(payload, "description").value_or(QString());
    request.workspaceId = offlineSyncText(payload, "team_id");
    request.status = taskStatusFromWire(offlineSyncText(payload, "status").value_or(QString())).value_or(TaskStatus::backlog);
    request.priority =
        taskPriorityFromWire(offlineSyncText(payload, "priority").value_or(QString())).value_or(TaskPriority::medium);
    const auto reward = payload.find("knowledge_reward");
    request.knowledgeReward = reward != payload.end() && reward->is_number() ? reward->get<int>() : 10;
    const auto hours = payload.find("estimated_hours");
    if (hours != payload.end() && hours->is_number())
        request.estimatedHours = hours->get<double>();
    request.parentIds = offlineSyncTextList(payload, "parent_ids");
    if (const std::optional<QString> role = offlineSyncText(payload, "planning_role"))
        request.planningRole = taskPlanningRoleFromString(*role);
    request.dueDate = offlineSyncTime(payload, "due_date");
    request.startDate = offlineSyncTime(payload, "start_date");
    if (payload.contains("skill_tags"))
        request.skillTags = offlineSyncTextList(payload, "skill_tags");
    request.inputCosts = offlineSyncAmounts(payload, "input_costs");
    request.outputRewards = offlineSyncAmounts(payload, "output_rewards");
    if (const auto stage = payload.find("parent_stage"); stage != payload.end() && stage->is_object()) {
        const std::optional<QString> group = offlineSyncText(*stage, "group");
        const std::optional<QString> name = offlineSyncText(*stage, "stage");
        if (group && name)
            request.parentStage = std::make_pair(*group, *name);
    }
    request.subTeamId = offlineSyncText(payload, "sub_team_id");
    request.isTemplate = payload.value("is_template", false) == true;
    request.visibility = taskVisibilityFromString(offlineSyncText(payload, "visibility").value_or(QString()));
    return request;
}

// Who a queued create assigns once made: actor, assigned by, name, avatar.
struct OfflineSyncAssignee
{
    QString actorId;
    QString assignedBy;
    QString userName;
    QString userAvatar;
};

QList<OfflineSyncAssignee> offlineSyncAssignees(const Json& payload)
{
    QList<OfflineSyncAssignee> out;
    const auto people = payload.find("assignees");
    if (people == payload.end() || !people->is_array())
        return out;
    for (const Json& person : *people) {
        if (!person.is_object())
            continue;
        const std::optional<QString> actor = offlineSyncText(person, "actor_id");
        if (!actor || actor->isEmpty())
            continue;
        out.append({*actor, offlineSyncText(person, "assigned_by").value_or(QString()),
                    offlineSyncText(person, "user_name").value_or(QString()),
                    offlineSyncText(person, "user_avatar").value_or(QString())});
    }
    return out;
}

// The queued patch as field writes: the sendable payload less "id".
TaskPatchMap offlineSyncPatch(const TaskQueueRow& row)
{
    TaskPatchMap patch;
    const Json payload = row.sendablePayload();
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (key != QLatin1String("id"))
            patch.set(key, it.value());
    }
    return patch;
}

// A failure the server's answer settles: the write will never be taken as it is.
bool offlineSyncIsRefusal(const BackendApiException& error)
{
    switch (error.kind()) {
    case BackendErrorKind::forbidden:
    case BackendErrorKind::notFound:
    case BackendErrorKind::conflict:
    case BackendErrorKind::refused:
    case BackendErrorKind::invalid:
        return error.status().has_value();
    default:
        return false;
    }
}

OfflineReplayIssue offlineSyncIssue(OfflineReplayIssueKind kind, const TaskQueueRow& row, const QString& operation,
                                    const std::optional<QString>& taskId, const QString& message,
                                    TaskSyncFailureKind failureKind = TaskSyncFailureKind::failed)
{
    OfflineReplayIssue issue;
    issue.kind = kind;
    issue.rowId = row.id;
    issue.operation = operation;
    issue.failure.taskId = taskId.value_or(QString());
    issue.failure.kind = failureKind;
    issue.failure.message = message;
    return issue;
}

OfflineReplayIssue offlineSyncParkedIssue(const TaskQueueRow& row, const QString& operation,
                                          const std::optional<QString>& taskId)
{
    return offlineSyncIssue(OfflineReplayIssueKind::parked, row, operation, taskId,
                            QString::fromUtf8(OfflineTaskSyncService::kParkedMessage));
}

enum class OfflineSendResult { sent, failed, refused, conflict, gone, unanswered };

// A kept write's body as field writes: what the user is offered again when it lost to another change.
TaskPatchMap offlineSyncKeptFields(const Json& payload)
{
    TaskPatchMap fields;
    const auto body = payload.is_object() ? payload.find("body") : payload.end();
    if (body == payload.end() || !body->is_object())
        return fields;
    for (auto it = body->begin(); it != body->end(); ++it)
        fields.set(QString::fromStdString(it.key()), it.value());
    return fields;
}

} // namespace

Json OfflineTaskSyncService::keptPayloadRenamed(Json payload, const KeptRename& rename)
{
    payload["id"] = rename.entity.toStdString();
    if (const auto path = payload.find("path"); path != payload.end() && path->is_string())
        *path = keptPathRenamed(QString::fromStdString(path->get<std::string>()), rename.localId, rename.serverId)
                    .toStdString();
    return payload;
}

namespace {

struct OfflineSendOutcome
{
    OfflineSendResult result = OfflineSendResult::failed;
    QString message;
};

} // namespace

OfflineTaskSyncService::OfflineTaskSyncService(TaskCacheHelper& cache, TaskService& tasks, SessionRefresh refreshSession,
                                               AccessTokenSource tokens)
    : _cache(cache)
    , _tasks(tasks)
    , _refreshSession(std::move(refreshSession))
    , _tokens(std::move(tokens))
    , _alive(std::make_shared<int>(0))
{
}

std::function<void()> OfflineTaskSyncService::listenQueued(std::function<void()> listener)
{
    const int id = _nextListener++;
    _queuedListeners.insert(id, std::move(listener));
    const std::weak_ptr<int> alive = _alive;
    return [this, alive, id] {
        if (!alive.expired())
            _queuedListeners.remove(id);
    };
}

std::function<void()> OfflineTaskSyncService::listenWaiting(std::function<void()> listener)
{
    const int id = _nextListener++;
    _waitingListeners.insert(id, std::move(listener));
    const std::weak_ptr<int> alive = _alive;
    return [this, alive, id] {
        if (!alive.expired())
            _waitingListeners.remove(id);
    };
}

std::function<void()> OfflineTaskSyncService::listenSettled(std::function<void(const KeptWriteSettled&)> listener)
{
    const int id = _nextListener++;
    _settledListeners.insert(id, std::move(listener));
    const std::weak_ptr<int> alive = _alive;
    return [this, alive, id] {
        if (!alive.expired())
            _settledListeners.remove(id);
    };
}

void OfflineTaskSyncService::setWaiting(QSet<QString> entities)
{
    if (entities == _queuedEntities)
        return;
    _queuedEntities = std::move(entities);
    const std::weak_ptr<int> alive = _alive;
    const QList<std::function<void()>> listeners = _waitingListeners.values();
    for (const std::function<void()>& listener : listeners) {
        if (alive.expired())
            return;
        listener();
    }
}

void OfflineTaskSyncService::tellSettled(const KeptWriteSettled& settled)
{
    const std::weak_ptr<int> alive = _alive;
    const QList<std::function<void(const KeptWriteSettled&)>> listeners = _settledListeners.values();
    for (const auto& listener : listeners) {
        if (alive.expired())
            return;
        listener(settled);
    }
}

QCoro::Task<void> OfflineTaskSyncService::readWaiting()
{
    if (_entitiesRead)
        co_return;
    const std::weak_ptr<int> alive = _alive;
    // Rows an earlier run left go first: a new write of their entity queues behind them.
    const QList<TaskQueueRow> rows = co_await _cache.getPendingOfflineTasksFor();
    if (alive.expired() || _entitiesRead)
        co_return;
    _entitiesRead = true;
    QSet<QString> waiting = _queuedEntities;
    for (const TaskQueueRow& row : rows) {
        if (row.operation == QLatin1String(task_queue_ops::request))
            waiting.insert(row.taskId());
    }
    setWaiting(std::move(waiting));
}

void OfflineTaskSyncService::tellQueued()
{
    // Copied: a listener may stop listening while told.
    const QList<std::function<void()>> listeners = _queuedListeners.values();
    for (const std::function<void()>& listener : listeners)
        listener();
}

QCoro::Task<std::optional<BackendAnswer>> OfflineTaskSyncService::sendKept(KeptWrite write)
{
    const std::weak_ptr<int> alive = _alive;
    co_await readWaiting();
    if (alive.expired())
        co_return std::nullopt;
    // A write of a thing made offline, made under its local id after the server named it.
    if (const auto named = _renamed.constFind(write.entity); named != _renamed.constEnd()) {
        write.path = keptPathRenamed(write.path, named->localId, named->serverId);
        write.entity = named->entity;
    }
    const QString key = write.idempotencyKey.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    TaskJournaledWrite journal;
    journal.operation = QString::fromLatin1(task_queue_ops::request);
    journal.taskId = write.entity;
    journal.idempotencyKey = key;
    journal.payload = Json{{"id", write.entity.toStdString()},
                           {"base", write.basePath.toStdString()},
                           {"method", write.method.toStdString()},
                           {"path", write.path.toStdString()},
                           {"query", write.query},
                           {"body", write.body ? *write.body : Json()}};
    if (write.localId)
        journal.payload["local_id"] = write.localId->toStdString();
    // Written first: a write kept nowhere is never sent, so none is lost by a kill.
    const QString rowId = co_await _cache.journalWrite(std::move(journal));
    if (alive.expired())
        co_return std::nullopt;
    if (_keptAway || _queuedEntities.contains(write.entity)) {
        // Behind the backend's absence or an earlier write of the entity: the replay sends it.
        _cache.releaseJournaledWrite(rowId);
        if (_syncing)
            _queuedInReplay.insert(write.entity);
        setWaiting(_queuedEntities + QSet<QString>{write.entity});
        tellQueued();
        co_return std::nullopt;
    }
    BackendExchange exchange;
    exchange.method = write.method;
    exchange.path = write.path;
    exchange.query = write.query;
    exchange.body = write.body;
    exchange.headers.append({QByteArrayLiteral("Idempotency-Key"), key.toUtf8()});
    std::optional<BackendAnswer> answer;
    try {
        answer = co_await BackendJsonClient(_tokens, write.basePath).exchange(std::move(exchange));
    } catch (const BackendApiException& error) {
        if (alive.expired() || !isUnansweredTaskWrite(error))
            throw;
        logCaughtFailure(offlineSyncLog(), "kept write", QtInfoMsg);
    }
    if (alive.expired())
        co_return answer;
    if (!answer) {
        // It may have landed: it goes out again under the same key.
        _cache.releaseJournaledWrite(rowId);
        _keptAway = true;
        if (_syncing)
            _queuedInReplay.insert(write.entity);
        setWaiting(_queuedEntities + QSet<QString>{write.entity});
        tellQueued();
        co_return std::nullopt;
    }
    static_cast<void>(co_await _cache.removeJournaledWrite(rowId));
    co_return answer;
}

QCoro::Task<OfflineTaskSyncService::KeptRowOutcome> OfflineTaskSyncService::sendKeptRow(TaskQueueRow row)
{
    KeptRowOutcome outcome;
    const Json& payload = row.payload;
    const std::optional<QString> base = offlineSyncText(payload, "base");
    const std::optional<QString> method = offlineSyncText(payload, "method");
    const std::optional<QString> path = offlineSyncText(payload, "path");
    if (!base || !method || !path || !_tokens)
        co_return outcome;
    BackendExchange exchange;
    exchange.method = method->toUtf8();
    exchange.path = *path;
    exchange.query = payload.value("query", Json());
    if (const auto body = payload.find("body"); body != payload.end() && !body->is_null())
        exchange.body = *body;
    if (row.idempotencyKey)
        exchange.headers.append({QByteArrayLiteral("Idempotency-Key"), row.idempotencyKey->toUtf8()});
    const std::weak_ptr<int> alive = _alive;
    BackendAnswer answer;
    // A sign-in the backend no longer takes is refreshed once and the write sent again; still
    // refused, it is a failed attempt: the write is the user's and stays queued.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) {
            try {
                co_await _refreshSession();
            } catch (const std::exception&) {
                logCaughtFailure(offlineSyncLog(), "session refresh after a refused sign-in", QtInfoMsg);
            }
            if (alive.expired())
                co_return outcome;
        }
        try {
            answer = co_await BackendJsonClient(_tokens, *base).exchange(exchange);
        } catch (const BackendApiException& error) {
            logCaughtFailure(offlineSyncLog(), "queued kept write", QtInfoMsg);
            outcome.result = isUnansweredTaskWrite(error) ? KeptRowResult::unanswered : KeptRowResult::failed;
            co_return outcome;
        }
        if (answer.status != 401 || !_refreshSession)
            break;
    }
    if (answer.status == 401)
        co_return outcome; // failed
    if (isBackendSuccess(answer.status)) {
        outcome.result = KeptRowResult::sent;
        outcome.answer = std::move(answer.body);
    } else if (answer.status == 409 || answer.status == 412) {
        // Someone else's change got there first: the user's own is told, with what it held.
        outcome.result = KeptRowResult::conflict;
        outcome.message = keptConflictText(row.taskId());
    } else if ((answer.status == 404 || answer.status == 410) && exchange.method != "DELETE"
               && !offlineSyncText(payload, "local_id")) {
        // Deleted elsewhere while the edit waited: told as gone, with what the edit held.
        outcome.result = KeptRowResult::gone;
        outcome.message = keptGoneText(row.taskId());
    } else if (answer.status >= 400 && answer.status < 500 && answer.status != 408 && answer.status != 429) {
        // Refused for good (403, 404, 409, 412, 422, ...): what the server said, once.
        outcome.result = KeptRowResult::refused;
        outcome.message = answer.failure ? answer.failure->message : QString();
        if (outcome.message.isEmpty())
            outcome.message = QString::fromUtf8(OfflineTaskSyncService::kRefusedMessage);
    }
    co_return outcome;
}

namespace {

// What a kept write's entity ("goal:<id>") is, in words; empty for a kind without a name.
QString offlineSyncKeptNoun(const QString& entity)
{
    static const std::pair<QLatin1String, QLatin1String> nouns[] = {
        {QLatin1String("goal:"), QLatin1String("goal")},
        {QLatin1String("cycle:"), QLatin1String("cycle")},
        {QLatin1String("library:"), QLatin1String("library item")},
        {QLatin1String("comment:"), QLatin1String("comment thread")},
    };
    for (const auto& [prefix, noun] : nouns)
        if (entity.startsWith(prefix))
            return noun;
    return {};
}

} // namespace

QString OfflineTaskSyncService::keptConflictText(const QString& entity)
{
    const QString noun = offlineSyncKeptNoun(entity);
    if (!noun.isEmpty())
        return QStringLiteral("This %1 changed elsewhere meanwhile: the change made offline wasn't applied.").arg(noun);
    return QString::fromUtf8(kKeptConflictMessage);
}

QString OfflineTaskSyncService::goneText(const QString& noun)
{
    return QStringLiteral("This %1 was deleted elsewhere meanwhile: the change made offline wasn't applied.").arg(noun);
}

QString OfflineTaskSyncService::unsharedText(const QString& noun)
{
    return QStringLiteral("This %1 is no longer shared with you: the change made offline wasn't applied.").arg(noun);
}

QString OfflineTaskSyncService::keptGoneText(const QString& entity)
{
    // A stage move's entity is its task's: the task is what went.
    if (entity.startsWith(QLatin1String("stage:")))
        return goneText(QStringLiteral("task"));
    const QString noun = offlineSyncKeptNoun(entity);
    return goneText(noun.isEmpty() ? QStringLiteral("item") : noun);
}

OfflineTaskSyncService::~OfflineTaskSyncService() = default;

QCoro::Task<OfflineReplayReport> OfflineTaskSyncService::syncPendingTasks(std::optional<QString> ownerUserId)
{
    OfflineReplayReport report;
    // The cache's queue is its account's: a replay asked for anyone else sends nothing.
    if (_syncing || !ownerUserId || ownerUserId->isEmpty() || _cache.sessionEnded() || *ownerUserId != _cache.userId()) {
        report.skipped = true;
        co_return report;
    }
    _syncing = true;
    const std::weak_ptr<int> alive = _alive;
    try {
        co_await replay(report);
    } catch (const std::exception&) {
        // The queue stays as the rows left it; the next replay goes on from there.
        logCaughtFailure(offlineSyncLog(), "offline task replay");
    }
    if (!alive.expired())
        _syncing = false;
    co_return report;
}

QCoro::Task<void> OfflineTaskSyncService::discardQueuedRow(QString rowId)
{
    co_await _cache.removeFromOfflineQueue(std::move(rowId), std::nullopt);
}

QCoro::Task<void> OfflineTaskSyncService::assignQueuedCreate(QString taskId, QString creatorId, Json payload)
{
    // As after an answered create: each a replace on the server, a refused one leaves the task
    // without that person (never throws).
    const std::weak_ptr<int> alive = _alive;
    for (const OfflineSyncAssignee& person : offlineSyncAssignees(payload)) {
        static_cast<void>(co_await _tasks.assignUserToTask(person.actorId, person.assignedBy, taskId,
                                                           person.userAvatar, person.userName));
        if (alive.expired())
            co_return;
    }
    if (payload.value("unassign_creator", false) == true && !creatorId.isEmpty())
        static_cast<void>(co_await _tasks.removeUserFromTask(taskId, creatorId));
}

QCoro::Task<void> OfflineTaskSyncService::replayKeptRow(TaskQueueRow row, QSet<QString>& held,
                                                        OfflineReplayReport& report)
{
    const std::weak_ptr<int> alive = _alive;
    if (const auto named = _renamed.constFind(row.taskId()); named != _renamed.constEnd() && row.payload.is_object())
        row.payload = keptPayloadRenamed(row.payload, *named);
    const QString entity = row.taskId();
    if (_abandoned.contains(entity)) {
        // Its create was refused: what was made of it offline has nothing to land on.
        co_await _cache.removeFromOfflineQueue(row.id, row.idempotencyKey);
        co_return;
    }
    report.waitingEntities.insert(entity);
    if (held.contains(entity))
        co_return;
    // A row that no longer reads is a failed attempt like any other: dropped once out of them.
    KeptRowOutcome outcome;
    if (row.payload.is_object())
        outcome = co_await sendKeptRow(row);
    if (alive.expired())
        co_return;
    const auto drop = [&](const QString& message, OfflineReplayIssueKind kind = OfflineReplayIssueKind::refused) {
        tellSettled({entity, false, Json(), message});
        OfflineReplayIssue issue = offlineSyncIssue(kind, row, row.operation, entity, message);
        if (kind == OfflineReplayIssueKind::conflict || kind == OfflineReplayIssueKind::gone)
            issue.failure.fields = offlineSyncKeptFields(row.payload);
        report.issues.append(std::move(issue));
    };
    const std::optional<QString> localId = row.payload.is_object() ? offlineSyncText(row.payload, "local_id") : std::nullopt;
    switch (outcome.result) {
    case KeptRowResult::sent:
        if (localId) {
            if (const std::optional<QString> serverId = keptCreatedId(outcome.answer)) {
                // Before the create's row goes: a kill here sends it again under its key (answered
                // as the first time) and renames again.
                co_await renameEntity(entity, *localId, *serverId);
                if (alive.expired())
                    co_return;
            }
        }
        co_await _cache.removeFromOfflineQueue(row.id, row.idempotencyKey);
        if (alive.expired())
            co_return;
        report.sentEntities.insert(entity);
        tellSettled({_renamed.contains(entity) ? _renamed.value(entity).entity : entity, true, outcome.answer, {}});
        break;
    case KeptRowResult::unanswered:
        report.unreachable = true;
        co_return;
    case KeptRowResult::refused:
    case KeptRowResult::conflict:
    case KeptRowResult::gone:
        co_await _cache.removeFromOfflineQueue(row.id, row.idempotencyKey);
        if (localId)
            _abandoned.insert(entity);
        drop(outcome.message, outcome.result == KeptRowResult::conflict ? OfflineReplayIssueKind::conflict
                              : outcome.result == KeptRowResult::gone   ? OfflineReplayIssueKind::gone
                                                                        : OfflineReplayIssueKind::refused);
        break;
    case KeptRowResult::failed:
        held.insert(entity);
        if (row.retryCount + 1 >= kMaxAttempts) {
            // No discard of its own to offer: dropped and told once.
            co_await _cache.removeFromOfflineQueue(row.id, row.idempotencyKey);
            if (localId)
                _abandoned.insert(entity);
            drop(QString::fromUtf8(kKeptGivenUpMessage));
        } else {
            co_await _cache.incrementOfflineRetry(row.id, row.idempotencyKey);
        }
        co_return;
    }
    // Later rows of the entity may still wait (held, or queued after this replay began).
    report.waitingEntities.remove(entity);
}

QCoro::Task<void> OfflineTaskSyncService::renameEntity(QString entity, QString localId, QString serverId)
{
    const std::weak_ptr<int> alive = _alive;
    QString named = entity;
    if (named.endsWith(localId))
        named = named.left(named.size() - localId.size()) + serverId;
    else
        named = entity + QLatin1Char(':') + serverId;
    const KeptRename rename{named, localId, serverId};
    _renamed.insert(entity, rename);
    if (_queuedEntities.contains(entity)) {
        QSet<QString> waiting = _queuedEntities;
        waiting.remove(entity);
        waiting.insert(named);
        setWaiting(std::move(waiting));
    }
    // Durably too: the next run sends them under the server's id.
    const QList<TaskQueueRow> rows = co_await _cache.getPendingOfflineTasksFor();
    if (alive.expired())
        co_return;
    for (const TaskQueueRow& row : rows) {
        if (row.operation != QLatin1String(task_queue_ops::request) || row.taskId() != entity
            || !row.payload.is_object() || row.payload.contains("local_id"))
            continue;
        co_await _cache.replaceQueuedPayload(row.id, keptPayloadRenamed(row.payload, rename));
        if (alive.expired())
            co_return;
    }
}

QCoro::Task<QList<KeptWrite>> OfflineTaskSyncService::keptWaiting()
{
    QList<KeptWrite> out;
    const QList<TaskQueueRow> rows = co_await _cache.getPendingOfflineTasksFor();
    for (const TaskQueueRow& row : rows) {
        if (row.operation != QLatin1String(task_queue_ops::request) || row.kind() == TaskQueueRowKind::unsavedText
            || !row.payload.is_object())
            continue;
        const Json& payload = row.payload;
        KeptWrite write;
        write.entity = row.taskId();
        write.method = offlineSyncText(payload, "method").value_or(QString()).toUtf8();
        write.basePath = offlineSyncText(payload, "base").value_or(QString());
        write.path = offlineSyncText(payload, "path").value_or(QString());
        write.query = payload.value("query", Json());
        if (const auto body = payload.find("body"); body != payload.end() && !body->is_null())
            write.body = *body;
        write.idempotencyKey = row.idempotencyKey;
        write.localId = offlineSyncText(payload, "local_id");
        out.append(std::move(write));
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> OfflineTaskSyncService::ifMatchOfCopy(QString taskId, QString madeFrom)
{
    const std::optional<TaskVersion> now = co_await _tasks.readTaskVersion(taskId);
    // Not readable: the write's own answer says why.
    if (!now || !now->etag)
        co_return std::nullopt;
    const std::optional<Instant> base = parseIsoLenient(madeFrom);
    if (base && now->updatedAt == base)
        co_return now->etag;
    // Changed since the copy was read: a tag no version has, so the server refuses it as stale
    // with its fresh copy, or answers a resend of a write of ours that landed as the first time.
    co_return QStringLiteral("\"made-from %1\"").arg(madeFrom);
}

QCoro::Task<void> OfflineTaskSyncService::replay(OfflineReplayReport& report)
{
    const std::weak_ptr<int> alive = _alive;
    if (_refreshSession) {
        try {
            co_await _refreshSession();
        } catch (const std::exception&) {
            // The sends go with the token there is; a refused one counts as a failed attempt.
            logCaughtFailure(offlineSyncLog(), "session refresh before the task replay", QtInfoMsg);
        }
        if (alive.expired())
            co_return;
    }

    const QList<TaskQueueRow> rows = co_await _cache.getPendingOfflineTasksFor();
    if (alive.expired())
        co_return;

    // Tasks with an earlier row that did not go out: their later rows wait, so order holds.
    QSet<QString> held;
    // Per task: the version its rows were made against, and the one the rows sent so far left.
    QHash<QString, std::pair<QString, QString>> rebased;

    for (const TaskQueueRow& row : rows) {
        if (report.unreachable) {
            if (row.operation == QLatin1String(task_queue_ops::request))
                report.waitingEntities.insert(row.taskId());
            else if (!row.taskId().isEmpty())
                report.waitingTaskIds.insert(row.taskId());
            continue;
        }
        const QString operation = row.operation.isEmpty() ? QStringLiteral("create") : row.operation;
        if (operation == QLatin1String(task_queue_ops::request) && row.kind() != TaskQueueRowKind::unsavedText) {
            co_await replayKeptRow(row, held, report);
            if (alive.expired())
                co_return;
            continue;
        }
        const bool isCreate = operation == QLatin1String(task_queue_ops::create);
        if (row.kind() == TaskQueueRowKind::unsavedText
            || (!isCreate && operation != QLatin1String(task_queue_ops::update)
                && operation != QLatin1String(task_queue_ops::delete_)))
            continue; // not a write

        const Json& payload = row.payload;
        const std::optional<QString> payloadId =
            row.taskId().isEmpty() ? std::nullopt : std::optional<QString>(row.taskId());
        if (!payload.is_object()) {
            // An offline create's row id is its task id; its edits wait with it.
            const std::optional<QString> taskId =
                row.kind() == TaskQueueRowKind::offline ? std::optional<QString>(row.id) : std::nullopt;
            if (isCreate && taskId)
                held.insert(*taskId);
            if (row.retryCount < kMaxAttempts)
                co_await _cache.incrementOfflineRetry(row.id, row.idempotencyKey);
            // Never readable again: told once out of attempts, and only a discard ends it.
            if (row.retryCount + 1 >= kMaxAttempts)
                report.issues.append(offlineSyncParkedIssue(row, operation, taskId));
            if (alive.expired())
                co_return;
            continue;
        }

        if (payloadId)
            report.waitingTaskIds.insert(*payloadId);
        if (row.retryCount >= kMaxAttempts) {
            if (payloadId)
                held.insert(*payloadId);
            report.issues.append(offlineSyncParkedIssue(row, operation, payloadId));
            continue;
        }
        if (payloadId && held.contains(*payloadId))
            continue;

        OfflineSendOutcome outcome;
        try {
            if (isCreate) {
                const std::optional<TaskCreateRequest> request = offlineSyncCreateRequest(row);
                if (request && co_await _tasks.createTask(*request)) {
                    if (alive.expired())
                        co_return;
                    // Before the row goes: a kill here sends the create again under its key
                    // (answered as the first time) and these again.
                    co_await assignQueuedCreate(request->id.value_or(QString()), request->creatorId, row.sendablePayload());
                    outcome.result = OfflineSendResult::sent;
                    if (alive.expired())
                        co_return;
                    // Its later rows were made on the copy made here, which the server never had:
                    // they go out on the version the create made, in this replay and in a later one.
                    const QString created = request->id.value_or(QString());
                    if (const std::optional<QString> now = created.isEmpty() ? std::nullopt : _tasks.etagFor(created)) {
                        rebased.insert(created, {QString(), *now});
                        co_await _cache.rebaseQueuedEtags(created, std::nullopt, *now);
                    }
                }
            } else if (!payloadId) {
                outcome.result = OfflineSendResult::failed; // nothing to address the write to
            } else if (operation == QLatin1String("delete")) {
                if (co_await _tasks.deleteTask(*payloadId, row.idempotencyKey))
                    outcome.result = OfflineSendResult::sent;
            } else {
                const std::optional<QString> madeAgainst = row.etag();
                std::optional<QString> ifMatch = madeAgainst;
                if (const auto moved = rebased.constFind(*payloadId);
                    moved != rebased.constEnd() && madeAgainst == moved->first)
                    ifMatch = moved->second;
                if (const auto landed = rebased.constFind(*payloadId);
                    !madeAgainst && row.madeFrom() && landed != rebased.constEnd()) {
                    ifMatch = landed->second;
                } else if (!madeAgainst && row.madeFrom()) {
                    ifMatch = co_await ifMatchOfCopy(*payloadId, *row.madeFrom());
                    if (alive.expired())
                        co_return;
                }
                co_await _tasks.updateTask(*payloadId, offlineSyncPatch(row), row.idempotencyKey, ifMatch);
                outcome.result = OfflineSendResult::sent;
                // The session may have ended while the write was out: its task service with it.
                if (alive.expired())
                    co_return;
                // The later rows of the task were made on top of this one: here and in the queue.
                const std::optional<QString> now = _tasks.etagFor(*payloadId);
                if (now && (madeAgainst || row.madeFrom())) {
                    rebased.insert(*payloadId, {madeAgainst.value_or(QString()), *now});
                    co_await _cache.rebaseQueuedEtags(*payloadId, madeAgainst, *now);
                }
            }
        } catch (const TaskConflictException&) {
            outcome.result = OfflineSendResult::conflict;
        } catch (const TaskWriteRefusedException& refused) {
            outcome.result = OfflineSendResult::refused;
            outcome.message = refused.refusal();
        } catch (const BackendApiException& error) {
            logCaughtFailure(offlineSyncLog(), "queued task write", QtInfoMsg);
            if (isUnansweredTaskWrite(error)) {
                outcome.result = OfflineSendResult::unanswered;
            } else if (error.kind() == BackendErrorKind::notFound && error.status()
                       && operation == QLatin1String(task_queue_ops::update)) {
                // Deleted elsewhere while the edit waited.
                outcome.result = OfflineSendResult::gone;
            } else if (offlineSyncIsRefusal(error) && !isCreate) {
                outcome.result = OfflineSendResult::refused;
                outcome.message = error.message();
            }
        } catch (const std::exception&) {
            logCaughtFailure(offlineSyncLog(), "queued task write", QtInfoMsg);
        }
        if (alive.expired())
            co_return;

        switch (outcome.result) {
        case OfflineSendResult::sent:
            co_await _cache.removeFromOfflineQueue(row.id, row.idempotencyKey);
            ++report.sent;
            if (payloadId) {
                report.sentTaskIds.insert(*payloadId);
                report.waitingTaskIds.remove(*payloadId);
            }
            break;
        case OfflineSendResult::unanswered:
            // Not the row's failure: it keeps its attempts and goes first next time.
            report.unreachable = true;
            break;
        case OfflineSendResult::refused: {
            co_await _cache.removeFromOfflineQueue(row.id, row.idempotencyKey);
            if (payloadId)
                report.waitingTaskIds.remove(*payloadId);
            debugTagged(u"offline-sync",
                        QStringLiteral("dropped refused queued op ") + row.id + QStringLiteral(": ") + outcome.message);
            report.issues.append(
                offlineSyncIssue(OfflineReplayIssueKind::refused, row, operation, payloadId, outcome.message));
            break;
        }
        case OfflineSendResult::gone: {
            co_await _cache.removeFromOfflineQueue(row.id, row.idempotencyKey);
            if (payloadId)
                report.waitingTaskIds.remove(*payloadId);
            OfflineReplayIssue issue = offlineSyncIssue(OfflineReplayIssueKind::gone, row, operation, payloadId,
                                                        goneText(QStringLiteral("task")));
            issue.failure.fields = offlineSyncPatch(row);
            report.issues.append(std::move(issue));
            break;
        }
        case OfflineSendResult::conflict: {
            co_await _cache.removeFromOfflineQueue(row.id, row.idempotencyKey);
            if (payloadId)
                report.waitingTaskIds.remove(*payloadId);
            debugTagged(u"offline-sync", QStringLiteral("dropped conflicting queued op ") + row.id + QStringLiteral(" (412)"));
            OfflineReplayIssue issue =
                offlineSyncIssue(OfflineReplayIssueKind::conflict, row, operation, payloadId,
                                 QString::fromUtf8(task_write_messages::conflict), TaskSyncFailureKind::update);
            issue.failure.fields = offlineSyncPatch(row);
            report.issues.append(std::move(issue));
            break;
        }
        case OfflineSendResult::failed:
            if (payloadId)
                held.insert(*payloadId);
            co_await _cache.incrementOfflineRetry(row.id, row.idempotencyKey);
            // The row has used its last attempt: told once now, then at every replay.
            if (row.retryCount + 1 >= kMaxAttempts)
                report.issues.append(offlineSyncParkedIssue(row, operation, payloadId));
            break;
        }
        if (alive.expired())
            co_return;
    }
    if (!report.unreachable)
        _keptAway = false;
    QSet<QString> waiting = _queuedEntities;
    waiting.subtract(report.sentEntities);
    for (const OfflineReplayIssue& issue : report.issues)
        waiting.remove(issue.failure.taskId);
    waiting.unite(report.waitingEntities);
    // Queued while this replay ran: the next one sends them.
    waiting.unite(_queuedInReplay);
    _queuedInReplay.clear();
    setWaiting(std::move(waiting));
}

} // namespace tolvik
