#include "services/tasks/task_service.h"

#include "models/stages/stage_move.h"
#include "models/tasks/records/task_api_row.h"
#include "utils/async/cpu_pool.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QSet>
#include <QUrl>
#include <QUuid>

#include <cmath>
#include <memory>

namespace tolvik {

namespace {

using TaskServiceHeaders = QList<QPair<QByteArray, QByteArray>>;

const QLoggingCategory& taskServiceLog()
{
    return logCategory("tasks.service");
}

QString taskServiceNewKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Idempotency key, If-Match and reward mode, in that order; the bearer and the JSON content
// type are placed by the client.
TaskServiceHeaders taskApiHeaders(const std::optional<QString>& idempotencyKey = std::nullopt,
                                  const std::optional<QString>& ifMatch = std::nullopt, bool serverReward = false)
{
    TaskServiceHeaders headers;
    if (idempotencyKey)
        headers.append({QByteArrayLiteral("Idempotency-Key"), idempotencyKey->toUtf8()});
    if (ifMatch)
        headers.append({QByteArrayLiteral("If-Match"), ifMatch->toUtf8()});
    if (serverReward)
        headers.append({QByteArrayLiteral("X-Reward-Mode"), QByteArrayLiteral("server")});
    return headers;
}

// Statuses below 500 come back as answers; `alsoUnavailable` lets a 503 through too (its
// code tells a mirror's tracker apart). Anything else fails as the backend's error.
void taskServiceRequireReadable(const BackendAnswer& answer, bool alsoUnavailable = false)
{
    if (answer.status < 500 || (alsoUnavailable && answer.status == 503))
        return;
    throw BackendApiException(answer.failure.value_or(BackendError::fromAnswer(answer.status, answer.body)));
}

std::optional<QString> taskServiceNonEmptyText(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QString> taskServiceErrorMessage(const Json& body)
{
    if (!body.is_object())
        return std::nullopt;
    const auto error = body.find("error");
    if (error != body.end())
        if (std::optional<QString> message = taskServiceNonEmptyText(*error, "message"))
            return message;
    return taskServiceNonEmptyText(body, "detail");
}

std::optional<QString> taskServiceErrorCode(const Json& body)
{
    if (!body.is_object())
        return std::nullopt;
    const auto error = body.find("error");
    if (error == body.end() || !error->is_object())
        return std::nullopt;
    const auto code = error->find("code");
    if (code == error->end() || !code->is_string())
        return std::nullopt;
    return QString::fromStdString(code->get<std::string>());
}

std::optional<QString> taskServiceHeaderText(const BackendAnswer& answer, const char* name)
{
    const QByteArray value = answer.header(name);
    if (value.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(value);
}

// A 412's fresh ETag: error.details.etag when it is text, else the answer's header.
std::optional<QString> taskServiceFreshEtag(const BackendAnswer& answer)
{
    if (answer.body.is_object()) {
        const auto error = answer.body.find("error");
        if (error != answer.body.end() && error->is_object()) {
            const auto details = error->find("details");
            if (details != error->end())
                if (std::optional<QString> etag = taskServiceNonEmptyText(*details, "etag"))
                    return etag;
        }
    }
    return taskServiceHeaderText(answer, "etag");
}

const Json* taskServiceDataObject(const Json& body)
{
    if (!body.is_object())
        return nullptr;
    const auto data = body.find("data");
    return data != body.end() && data->is_object() ? &*data : nullptr;
}

// The row objects of a 200 answer's "data" list; none for anything else.
QList<Json> taskServiceRowsFromEnvelope(const BackendAnswer& answer)
{
    QList<Json> rows;
    if (answer.status != 200 || !answer.body.is_object())
        return rows;
    const auto data = answer.body.find("data");
    if (data == answer.body.end() || !data->is_array())
        return rows;
    for (const Json& row : *data)
        if (row.is_object())
            rows.append(row);
    return rows;
}

QList<Json> taskServiceObjects(const Json& object, const char* key)
{
    QList<Json> out;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return out;
    for (const Json& item : *it)
        if (item.is_object())
            out.append(item);
    return out;
}

QStringList taskServiceTexts(const Json& object, const char* key)
{
    QStringList out;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return out;
    for (const Json& item : *it)
        if (item.is_string())
            out.append(QString::fromStdString(item.get<std::string>()));
    return out;
}

TaskPage taskServicePageOf(const Json& body)
{
    TaskPage page;
    page.rows = taskServiceObjects(body, "data");
    page.nextCursor = taskServiceNonEmptyText(body, "next_cursor");
    if (const auto asOf = body.find("as_of"); asOf != body.end() && asOf->is_string())
        page.asOf = QString::fromStdString(asOf->get<std::string>());
    if (const auto counts = body.find("subtask_counts"); counts != body.end() && counts->is_object()) {
        for (auto it = counts->begin(); it != counts->end(); ++it) {
            const Json& pair = it.value();
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number() || !pair[1].is_number())
                continue;
            page.subtaskCounts.insert(QString::fromStdString(it.key()),
                                      TaskSubtaskPair{int(std::trunc(pair[0].get<double>())),
                                                       int(std::trunc(pair[1].get<double>()))});
        }
    }
    page.ancestors = taskServiceObjects(body, "ancestors");
    page.ancestorIds = taskServiceTexts(body, "ancestor_ids");
    page.ids = taskServiceTexts(body, "ids");
    return page;
}

Json taskServiceTextArray(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text);
    return list;
}

QString taskServiceRowId(const Json& row)
{
    const auto id = row.find("id");
    return id != row.end() && id->is_string() ? QString::fromStdString(id->get<std::string>()) : QString();
}

// The rows of every page, repeats kept, then each ancestor not yet among them.
QList<Json> taskServiceListedRows(const QList<TaskPage>& pages)
{
    QList<Json> rows;
    QSet<QString> seen;
    for (const TaskPage& page : pages) {
        for (const Json& row : page.rows) {
            rows.append(row);
            seen.insert(taskServiceRowId(row));
        }
    }
    for (const TaskPage& page : pages) {
        for (const Json& ancestor : page.ancestors) {
            const QString id = taskServiceRowId(ancestor);
            if (seen.contains(id))
                continue;
            seen.insert(id);
            rows.append(ancestor);
        }
    }
    return rows;
}

QHash<QString, QStringList> taskServiceParentLinksOf(const QList<Json>& rows)
{
    QHash<QString, QStringList> links;
    for (const Json& row : rows) {
        const QString id = taskServiceRowId(row);
        const auto parents = row.find("parent_link_ids");
        if (id.isEmpty() || parents == row.end() || !parents->is_array())
            continue;
        QStringList ids;
        for (const Json& parent : *parents)
            if (parent.is_string() && !parent.get_ref<const std::string&>().empty())
                ids.append(QString::fromStdString(parent.get<std::string>()));
        if (!ids.isEmpty())
            links.insert(id, ids);
    }
    return links;
}

QString taskServiceScopeText(const Json& query)
{
    const auto scope = query.find("scope");
    return scope == query.end() ? QStringLiteral("null") : displayText(*scope);
}

QString taskServiceListReadMessage(const Json& query, const QString& reason)
{
    return QStringLiteral("GET /api/v1/tasks/ (scope ") + taskServiceScopeText(query) + QStringLiteral(") failed: ")
           + reason;
}

// "limit", "order", the counts and assigned flags, then the scope.
Json taskServiceAllTasksQuery(const std::optional<QString>& workspaceId, int limit)
{
    Json query = Json{{"limit", limit}, {"order", "created_at"}, {"include_subtask_counts", "true"},
                      {"include_assigned", "true"}};
    if (!workspaceId) {
        query["scope"] = "personal";
    } else {
        query["scope"] = "workspace";
        query["team_id"] = *workspaceId;
    }
    return query;
}

std::optional<TaskSource> taskServiceMirrorSource(const Json& row)
{
    const auto source = row.find("source");
    if (source == row.end() || source->is_null())
        return std::nullopt;
    return TaskSource::tryParse(*source);
}

// A field of the queued write as the backend names it: the app's keys of dates and a few
// others move to their snake_case names; other keys go as they are.
QString taskServiceQueuedKey(const QString& key)
{
    static const QHash<QString, QString> kMoved = {
        {QStringLiteral("dueDate"), QStringLiteral("due_date")},
        {QStringLiteral("startDate"), QStringLiteral("start_date")},
        {QStringLiteral("completedDate"), QStringLiteral("completed_date")},
        {QStringLiteral("departmentId"), QStringLiteral("department_id")},
        {QStringLiteral("companyId"), QStringLiteral("company_id")},
        {QStringLiteral("gratificationRating"), QStringLiteral("gratification_rating")},
        {QStringLiteral("completionFeedback"), QStringLiteral("completion_feedback")},
        {QStringLiteral("inputCosts"), QStringLiteral("input_costs")},
        {QStringLiteral("outputRewards"), QStringLiteral("output_rewards")},
        {QStringLiteral("skillTags"), QStringLiteral("skill_tags")},
    };
    return kMoved.value(key, key);
}

// A value of the queued write on the wire: enumerations as their wire values, times as UTC
// ISO-8601 with "Z", plain JSON as it is.
Json taskServiceQueuedValue(const TaskPatchValue& value)
{
    if (const Json* json = std::get_if<Json>(&value))
        return *json;
    if (const TaskStatus* status = std::get_if<TaskStatus>(&value))
        return wireValue(*status);
    if (const TaskPriority* priority = std::get_if<TaskPriority>(&value))
        return wireValue(*priority);
    if (const TaskVisibility* visibility = std::get_if<TaskVisibility>(&value))
        return wireValue(*visibility);
    if (const Instant* instant = std::get_if<Instant>(&value))
        return formatWireTime(*instant);
    // Reward effects and configurations: the patch writer's own form.
    const Json written = taskPatchToJson(TaskPatchMap{{QStringLiteral("reward_config"), value}});
    return written.empty() ? Json() : written.begin().value();
}

// Answers are read by these alone, with what was taken before the request went out: the account's
// session can end while a request is out, and the service goes with it.
bool taskServiceRowReaches(const Json& row, const TaskService::RowReading& reading)
{
    return taskRowReachesViewer(row, reading.viewerId);
}

// The ids of the rows that do not reach the viewer.
QSet<QString> taskServiceHiddenRowIds(const QList<Json>& rows, const TaskService::RowReading& reading)
{
    QSet<QString> hidden;
    for (const Json& row : rows)
        if (!taskServiceRowReaches(row, reading))
            hidden.insert(taskServiceRowId(row));
    hidden.remove(QString());
    return hidden;
}

QCoro::Task<QList<Task>> taskServiceMappedRows(QList<Json> rows, TaskService::RowReading reading)
{
    const Instant mappedAt = reading.clock->now();
    Json list = Json::array();
    for (Json& row : rows)
        if (taskServiceRowReaches(row, reading))
            list.push_back(std::move(row));
    if (qsizetype(list.size()) <= TaskService::kRowsMappedInPlace)
        co_return tasksFromApiRows(list, mappedAt);
    // The worker gets only the rows and gives back only the tasks.
    auto mapping = runOnPool([list = std::move(list), mappedAt] { return tasksFromApiRows(list, mappedAt); });
    co_return co_await std::move(mapping);
}

} // namespace

TaskWriteRefusedException::TaskWriteRefusedException(QString message, BackendError error)
    : BackendApiException(std::move(error), QString(QStringLiteral("TaskWriteRefusedException: ") + message).toStdString())
    , _message(std::move(message))
{
}

TaskConflictException::TaskConflictException(QString taskId, std::optional<QString> etag, BackendError error)
    : BackendApiException(std::move(error), QString(QStringLiteral("TaskConflictException(task: ") + taskId
                                                     + QStringLiteral(", etag: ") + etag.value_or(QStringLiteral("null"))
                                                     + QLatin1Char(')'))
                                                .toStdString())
    , _taskId(std::move(taskId))
    , _etag(std::move(etag))
{
}

TaskMirrorUnavailableException::TaskMirrorUnavailableException(QString message, BackendError error)
    : BackendApiException(std::move(error), QString(QStringLiteral("TaskMirrorUnavailableException: ") + message).toStdString())
    , _message(std::move(message))
{
}

TaskListReadException::TaskListReadException(QString message, BackendError error)
    : BackendApiException(std::move(error), QString(QStringLiteral("TaskListReadException: ") + message).toStdString())
    , _message(std::move(message))
{
}

TaskService::TaskService(BackendJsonClient client, SignedInUserReader signedInUser, Clock& clock,
                         ViewerIdReader viewerId)
    : _client(std::move(client)), _signedInUser(std::move(signedInUser)), _clock(clock), _viewerId(std::move(viewerId))
{
}

TaskService::RowReading TaskService::rowReading() const
{
    return RowReading{_viewerId ? _viewerId() : std::nullopt, &_clock};
}

std::optional<QString> TaskService::writeRefusal(const BackendAnswer& answer)
{
    if (answer.status == 403 || (answer.status == 409 && taskServiceErrorCode(answer.body) == u"task_mirrored"))
        return taskServiceErrorMessage(answer.body).value_or(QStringLiteral("You can't edit this task"));
    return std::nullopt;
}

std::optional<QString> TaskService::writeUnavailable(const BackendAnswer& answer)
{
    if (answer.status == 503 && taskServiceErrorCode(answer.body) == u"task_mirror_unavailable")
        return taskServiceErrorMessage(answer.body).value_or(QStringLiteral("Failed to update task"));
    return std::nullopt;
}

QCoro::Task<BackendAnswer> TaskService::send(BackendExchange call) const
{
    const AliveGuard alive = _alive.guard();
    BackendAnswer answer = co_await _client.exchange(std::move(call));
    if (!alive)
        throw BackendApiException::notAuthenticated();
    co_return answer;
}

QCoro::Task<QList<Task>> TaskService::parseRows(QList<Json> rows) const
{
    return taskServiceMappedRows(std::move(rows), rowReading());
}

// ---- ETag store

std::optional<QString> TaskService::etagFor(const QString& taskId) const
{
    const auto it = _etags.constFind(taskId);
    return it == _etags.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QString TaskService::writeEtag(const QString& taskId, const QString& etag)
{
    _etags.insert(taskId, etag);
    return etag;
}

std::optional<QString> TaskService::forgetEtag(const QString& taskId)
{
    const auto it = _etags.find(taskId);
    if (it == _etags.end())
        return std::nullopt;
    QString removed = *it;
    _etags.erase(it);
    return removed;
}

void TaskService::clearEtags()
{
    _etags.clear();
}

void TaskService::recordEtag(const QString& taskId, const BackendAnswer& answer)
{
    if (const std::optional<QString> etag = taskServiceHeaderText(answer, "etag"))
        writeEtag(taskId, *etag);
}

// ---- List reads

QCoro::Task<TaskPage> TaskService::requireTaskPage(Json query) const
{
    std::optional<BackendAnswer> answer;
    try {
        BackendExchange exchange{"GET", QStringLiteral("/"), query, std::nullopt, taskApiHeaders()};
        answer = co_await send(std::move(exchange));
        taskServiceRequireReadable(*answer);
    } catch (const BackendApiException& failure) {
        const BackendError& error = failure.error();
        const QString reason = QStringLiteral("BackendApiException ") + QString::fromLatin1(backendErrorKindName(error.kind))
                               + QStringLiteral(", status ")
                               + (error.status ? QString::number(*error.status) : QStringLiteral("null"))
                               + QStringLiteral(", ") + error.message;
        throw TaskListReadException(taskServiceListReadMessage(query, reason), error);
    } catch (const std::exception& failure) {
        const QString reason = QString::fromUtf8(failure.what());
        throw TaskListReadException(taskServiceListReadMessage(query, reason),
                                    BackendError::of(std::nullopt, QStringLiteral("task_list_read_failed"), reason));
    }
    if (answer->status != 200) {
        throw TaskListReadException(taskServiceListReadMessage(query, QStringLiteral("status %1").arg(answer->status)),
                                    BackendError::fromAnswer(answer->status, answer->body));
    }
    const auto data = answer->body.is_object() ? answer->body.find("data") : answer->body.end();
    if (!answer->body.is_object() || data == answer->body.end() || !data->is_array()) {
        const QString reason = QStringLiteral("status 200 with no data list");
        throw TaskListReadException(taskServiceListReadMessage(query, reason),
                                    BackendError::of(200, QStringLiteral("task_list_malformed"), reason));
    }
    co_return taskServicePageOf(answer->body);
}

QCoro::Task<QList<TaskPage>> TaskService::requireAllTaskPages(Json query) const
{
    QList<TaskPage> pages;
    QSet<QString> cursors;
    std::optional<QString> cursor;
    for (;;) {
        // A cursor that comes round again, or paging without end, would read forever.
        if (pages.size() == kMaxListPages) {
            const QString reason = QStringLiteral("more than %1 pages").arg(kMaxListPages);
            throw TaskListReadException(taskServiceListReadMessage(query, reason),
                                        BackendError::of(200, QStringLiteral("task_list_unbounded"), reason));
        }
        Json pageQuery = query;
        if (cursor)
            pageQuery["cursor"] = *cursor;
        TaskPage page = co_await requireTaskPage(std::move(pageQuery));
        const std::optional<QString> next = page.nextCursor;
        pages.append(std::move(page));
        if (!next)
            break;
        if (cursors.contains(*next)) {
            const QString reason = QStringLiteral("next_cursor \"%1\" repeats an earlier page").arg(*next);
            throw TaskListReadException(taskServiceListReadMessage(query, reason),
                                        BackendError::of(200, QStringLiteral("task_list_cursor_repeats"), reason));
        }
        cursors.insert(*next);
        cursor = next;
    }
    co_return pages;
}

QCoro::Task<QList<Json>> TaskService::fetchTaskRows(Json query) const
{
    try {
        TaskPage page = co_await requireTaskPage(std::move(query));
        co_return std::move(page.rows);
    } catch (const TaskListReadException& failure) {
        logCaughtFailure(taskServiceLog(), "task rows", QtInfoMsg);
    }
    co_return QList<Json>();
}

QCoro::Task<TaskFullRead> TaskService::getAllTasksWithParentLinks(std::optional<QString> workspaceId)
{
    const RowReading reading = rowReading();
    Json query = taskServiceAllTasksQuery(workspaceId, 200);
    query["include_parent_links"] = "true";
    query["include_ancestors"] = "true";
    const QList<TaskPage> pages = co_await requireAllTaskPages(std::move(query));
    const QList<Json> rows = taskServiceListedRows(pages);
    TaskFullRead read;
    read.asOf = pages.first().asOf;
    read.parentLinks = taskServiceParentLinksOf(rows);
    for (const QString& id : taskServiceHiddenRowIds(rows, reading))
        read.parentLinks.remove(id);
    read.tasks = co_await taskServiceMappedRows(rows, reading);
    co_return read;
}

namespace {

// A paged read that keeps its failure and the order in which it failed.
struct TaskServicePagedRead
{
    QList<TaskPage> pages;
    std::exception_ptr failure;
    int failedAs = 0;
};

} // namespace

QCoro::Task<TaskDeltaRead> TaskService::getAllTasksChanges(QString since, std::optional<QString> workspaceId)
{
    const RowReading reading = rowReading();
    Json base = taskServiceAllTasksQuery(workspaceId, 1000);
    base["include_ancestors"] = "true";
    Json idsQuery = base;
    idsQuery["ids_only"] = "true";
    idsQuery["limit"] = 1000;
    Json changesQuery = base;
    changesQuery["include_parent_links"] = "true";
    changesQuery["updated_since"] = since;
    changesQuery["limit"] = 200;

    // Both reads run at once; the first to fail decides the failure.
    auto failures = std::make_shared<int>(0);
    const auto read = [this, failures](Json query) -> QCoro::Task<TaskServicePagedRead> {
        TaskServicePagedRead result;
        try {
            result.pages = co_await requireAllTaskPages(std::move(query));
        } catch (...) {
            result.failure = std::current_exception();
            result.failedAs = ++*failures;
        }
        co_return result;
    };
    auto idsTask = read(std::move(idsQuery));
    auto changesTask = read(std::move(changesQuery));
    TaskServicePagedRead ids = co_await std::move(idsTask);
    TaskServicePagedRead changes = co_await std::move(changesTask);
    if (ids.failure || changes.failure) {
        const bool idsFirst = ids.failure && (!changes.failure || ids.failedAs < changes.failedAs);
        std::rethrow_exception(idsFirst ? ids.failure : changes.failure);
    }

    TaskDeltaRead delta;
    const QList<Json> rows = taskServiceListedRows(changes.pages);
    delta.parentLinks = taskServiceParentLinksOf(rows);
    // A draft kept from the viewer leaves the scope's ids too, so no older copy of it stays.
    QSet<QString> seen = taskServiceHiddenRowIds(rows, reading);
    for (const QString& id : std::as_const(seen))
        delta.parentLinks.remove(id);
    delta.changed = co_await taskServiceMappedRows(rows, reading);
    const std::optional<QString> idsMark = ids.pages.first().asOf;
    const std::optional<QString> changesMark = changes.pages.first().asOf;
    if (idsMark && changesMark)
        delta.asOf = std::min(*idsMark, *changesMark);
    else
        delta.asOf = idsMark ? idsMark : changesMark;
    for (const TaskPage& page : std::as_const(ids.pages)) {
        for (const QStringList* list : {&page.ids, &page.ancestorIds}) {
            for (const QString& id : *list) {
                if (!seen.contains(id)) {
                    seen.insert(id);
                    delta.ids.append(id);
                }
            }
        }
        for (auto it = page.subtaskCounts.constBegin(); it != page.subtaskCounts.constEnd(); ++it)
            delta.subtaskCounts.insert(it.key(), it.value());
    }
    co_return delta;
}

QCoro::Task<QList<Task>> TaskService::getTasksByParentId(QString parentId)
{
    const RowReading reading = rowReading();
    Json query = Json{{"parent_id", parentId}, {"include_stages", "true"}, {"exclude_samples", "false"},
                      {"include_templates", "true"}, {"limit", 1000}};
    TaskPage page = co_await requireTaskPage(std::move(query));
    co_return co_await taskServiceMappedRows(std::move(page.rows), reading);
}

QCoro::Task<TaskRoomRead> TaskService::getTasksByChatRoomWithSubtaskCounts(QString roomId)
{
    const RowReading reading = rowReading();
    Json query = Json{{"chat_room_id", roomId}, {"include_subtask_counts", "true"}, {"include_templates", "true"},
                      {"limit", 1000}};
    // A refusal or a lost connection is an error, never an empty room.
    TaskPage page = co_await requireTaskPage(std::move(query));
    QList<Json> rows = std::move(page.rows);
    TaskRoomRead read;
    for (const Json& row : std::as_const(rows)) {
        const QString id = taskServiceRowId(row);
        const auto total = row.find("subtask_count");
        if (id.isEmpty() || total == row.end() || !total->is_number())
            continue;
        const auto done = row.find("subtask_done_count");
        read.counts.insert(id, TaskRoomCount{done != row.end() && done->is_number() ? int(std::trunc(done->get<double>())) : 0,
                                             int(std::trunc(total->get<double>()))});
    }
    read.tasks = co_await taskServiceMappedRows(std::move(rows), reading);
    co_return read;
}

QCoro::Task<QList<Task>> TaskService::getTrashedTasks()
{
    const RowReading reading = rowReading();
    // With their parents, so that a restore can take the trashed descendants along.
    Json query = Json{{"trashed", "true"}, {"mine", "true"}, {"include_assigned", "true"}, {"order", "deleted_at"},
                      {"include_parent_links", "true"}, {"limit", 1000}};
    TaskPage page = co_await requireTaskPage(std::move(query));
    co_return co_await taskServiceMappedRows(std::move(page.rows), reading);
}

QCoro::Task<TaskSearchPage> TaskService::searchPage(Json query, QString excludeTaskId) const
{
    const RowReading reading = rowReading();
    TaskPage page = co_await requireTaskPage(std::move(query));
    TaskSearchPage result;
    result.nextCursor = page.nextCursor;
    result.tasks = co_await taskServiceMappedRows(std::move(page.rows), reading);
    if (!excludeTaskId.isEmpty())
        result.tasks.removeIf([&excludeTaskId](const Task& task) { return task->id == excludeTaskId; });
    co_return result;
}

QCoro::Task<TaskSearchPage> TaskService::searchTasksToLink(QString text, std::optional<QString> cursor,
                                                           QString excludeTaskId, std::optional<QString> workspaceId)
{
    Json query = Json{{"search", text}, {"limit", 20}, {"exclude_samples", "false"}};
    if (workspaceId) {
        query["team_id"] = *workspaceId;
        query["scope"] = "workspace";
    }
    if (cursor)
        query["cursor"] = *cursor;
    co_return co_await searchPage(std::move(query), std::move(excludeTaskId));
}

QCoro::Task<TaskSearchPage> TaskService::searchGoals(QString text, std::optional<QString> cursor, QString workspaceId)
{
    Json query = Json{{"search", text},           {"planning_role", "goal"}, {"limit", 20},
                      {"exclude_samples", "false"}, {"team_id", workspaceId},  {"scope", "workspace"}};
    if (cursor)
        query["cursor"] = *cursor;
    co_return co_await searchPage(std::move(query), QString());
}

QCoro::Task<TaskSearchPage> TaskService::searchTasksToPlaceUnder(QString text, std::optional<QString> cursor,
                                                                 QString taskId, std::optional<QString> workspaceId)
{
    Json query = Json{{"search", text}, {"limit", 20}, {"exclude_samples", "false"}, {"exclude_lineage_of", taskId}};
    if (workspaceId) {
        query["team_id"] = *workspaceId;
        query["scope"] = "workspace";
    }
    if (cursor)
        query["cursor"] = *cursor;
    co_return co_await searchPage(std::move(query), QString());
}

// ---- Single and batch reads

QCoro::Task<TaskSyncRead> TaskService::fetchTaskForSync(QString taskId)
{
    const RowReading reading = rowReading();
    try {
        BackendExchange exchange{"GET", QStringLiteral("/") + BackendJsonClient::pathPart(taskId), Json(), std::nullopt, taskApiHeaders()};
        const BackendAnswer answer = co_await send(
            std::move(exchange));
        taskServiceRequireReadable(answer);
        if (answer.failure && answer.failure->isGoneFromView())
            co_return TaskSyncRead{true, std::nullopt, answer.failure->isExpired()};
        const Json* row = answer.status == 200 ? taskServiceDataObject(answer.body) : nullptr;
        if (!row)
            co_return TaskSyncRead{};
        // A draft of other people's is gone from this viewer, as the server's 403 would say.
        if (!taskServiceRowReaches(*row, reading))
            co_return TaskSyncRead{true, std::nullopt};
        TaskSyncRead read{false, taskFromApiRow(*row, reading.clock->now())};
        // A plain read never adds a task to the map.
        if (_etags.contains(taskId))
            recordEtag(taskId, answer);
        co_return read;
    } catch (const std::exception&) {
        logCaughtFailure(taskServiceLog(), "task read", QtInfoMsg);
    }
    co_return TaskSyncRead{};
}

QCoro::Task<std::optional<TaskVersion>> TaskService::readTaskVersion(QString taskId)
{
    BackendExchange exchange{"GET", QStringLiteral("/") + BackendJsonClient::pathPart(taskId), Json(), std::nullopt, taskApiHeaders()};
    const BackendAnswer answer = co_await send(
        std::move(exchange));
    taskServiceRequireReadable(answer);
    const Json* row = answer.status == 200 ? taskServiceDataObject(answer.body) : nullptr;
    if (!row)
        co_return std::nullopt;
    TaskVersion version;
    version.etag = taskServiceHeaderText(answer, "etag");
    if (const std::optional<QString> stamp = taskServiceNonEmptyText(*row, "updated_at"))
        version.updatedAt = parseIsoLenient(*stamp);
    co_return version;
}

QCoro::Task<std::optional<Task>> TaskService::getTaskById(QString taskId)
{
    TaskSyncRead read = co_await fetchTaskForSync(std::move(taskId));
    co_return std::move(read.task);
}

QCoro::Task<std::optional<QList<Task>>> TaskService::getTasksByIds(QStringList taskIds)
{
    const RowReading reading = rowReading();
    const AliveGuard alive = _alive.guard();
    taskIds.removeDuplicates();
    QList<Task> tasks;
    if (taskIds.isEmpty())
        co_return tasks;
    try {
        for (qsizetype start = 0; start < taskIds.size(); start += kBatchSize) {
            const QStringList batch = taskIds.mid(start, kBatchSize);
            Json ids = taskServiceTextArray(batch);
            // Built before the co_await: GCC 12 rejects a nested braced list inside one.
            BackendExchange call{"GET", QStringLiteral("/batch"), Json{{"task_ids", std::move(ids)}}, std::nullopt, taskApiHeaders()};
            const BackendAnswer answer = co_await send(std::move(call));
            taskServiceRequireReadable(answer);
            if (answer.status != 200 || !answer.body.is_object() || !answer.body.contains("items")
                || !answer.body["items"].is_array())
                co_return std::nullopt;
            tasks.append(co_await taskServiceMappedRows(taskServiceObjects(answer.body, "items"), reading));
            // A long batch is mapped on the pool, and the session can end meanwhile: the next batch
            // would go out through a service that is gone.
            if (!alive)
                co_return std::nullopt;
        }
    } catch (const std::exception&) {
        logCaughtFailure(taskServiceLog(), "task batch read", QtInfoMsg);
        co_return std::nullopt;
    }
    co_return tasks;
}

QCoro::Task<QList<Task>> TaskService::searchTasks(QString text, int limit)
{
    std::optional<QList<Task>> found = co_await findTasks(std::move(text), limit);
    co_return found.value_or(QList<Task>());
}

QCoro::Task<std::optional<QList<Task>>> TaskService::findTasks(QString text, int limit)
{
    const RowReading reading = rowReading();
    // The text is one encoded segment ("/" included); a segment that would climb is never sent.
    if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String(".."))
        co_return QList<Task>();
    try {
        BackendExchange call{"GET", QStringLiteral("/search/") + QString::fromLatin1(QUrl::toPercentEncoding(text)),
             Json{{"limit", limit}}, std::nullopt, taskApiHeaders()};
        const BackendAnswer answer = co_await send(std::move(call));
        taskServiceRequireReadable(answer);
        co_return co_await taskServiceMappedRows(taskServiceRowsFromEnvelope(answer), reading);
    } catch (const std::exception&) {
        logCaughtFailure(taskServiceLog(), "task search", QtInfoMsg);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<Task>>> TaskService::getTemplates(std::optional<QString> workspaceId)
{
    const RowReading reading = rowReading();
    try {
        Json query = Json::object();
        if (workspaceId)
            query["team_id"] = *workspaceId;
        query["limit"] = 100;
        BackendExchange exchange{"GET", QStringLiteral("/templates"), std::move(query), std::nullopt, taskApiHeaders()};
        const BackendAnswer answer = co_await send(
            std::move(exchange));
        taskServiceRequireReadable(answer);
        co_return co_await taskServiceMappedRows(taskServiceRowsFromEnvelope(answer), reading);
    } catch (const std::exception&) {
        logCaughtFailure(taskServiceLog(), "task templates", QtInfoMsg);
    }
    co_return std::nullopt;
}

QCoro::Task<QList<TaskAssignment>> TaskService::getTaskAssignments(QString taskId)
{
    std::optional<QList<TaskAssignment>> read = co_await findTaskAssignments(std::move(taskId));
    co_return read.value_or(QList<TaskAssignment>());
}

QCoro::Task<std::optional<QList<TaskAssignment>>> TaskService::findTaskAssignments(QString taskId)
{
    QList<TaskAssignment> assignments;
    try {
        BackendExchange exchange{"GET", QStringLiteral("/") + BackendJsonClient::pathPart(taskId) + QStringLiteral("/assignments"), Json(), std::nullopt, taskApiHeaders()};
        const BackendAnswer answer = co_await send(
            std::move(exchange));
        taskServiceRequireReadable(answer);
        for (const Json& row : taskServiceRowsFromEnvelope(answer))
            assignments.append(TaskAssignment::fromDatabaseRow(row));
    } catch (const std::exception&) {
        logCaughtFailure(taskServiceLog(), "task assignments", QtInfoMsg);
        co_return std::nullopt;
    }
    std::stable_sort(assignments.begin(), assignments.end(),
                     [](const TaskAssignment& a, const TaskAssignment& b) { return a.assignedAt < b.assignedAt; });
    co_return assignments;
}

QCoro::Task<std::optional<QList<TaskChatLink>>> TaskService::getChatLinks(QStringList taskIds)
{
    taskIds.removeDuplicates();
    QList<TaskChatLink> links;
    if (taskIds.isEmpty())
        co_return links;
    try {
        for (qsizetype start = 0; start < taskIds.size(); start += kChatLinkBatchSize) {
            Json ids = taskServiceTextArray(taskIds.mid(start, kChatLinkBatchSize));
            BackendExchange call{"GET", QStringLiteral("/chat-links"), Json{{"task_ids", std::move(ids)}}, std::nullopt, taskApiHeaders()};
            const BackendAnswer answer = co_await send(std::move(call));
            taskServiceRequireReadable(answer);
            if (answer.status != 200)
                co_return std::nullopt;
            if (answer.body.is_object())
                for (const Json& row : taskServiceObjects(answer.body, "data"))
                    links.append(TaskChatLink::fromJson(row));
        }
    } catch (const std::exception&) {
        logCaughtFailure(taskServiceLog(), "task chat links", QtInfoMsg);
        co_return std::nullopt;
    }
    co_return links;
}

// ---- Writes

QCoro::Task<std::optional<Task>> TaskService::createTask(TaskCreateRequest request)
{
    const QString id = request.id.value_or(taskServiceNewKey());
    const AliveGuard alive = _alive.guard();
    try {
        // Times go out in UTC with "Z": a zone-less time reads hours off in another zone.
        const QString now = formatWireTime(_clock.now());
        Json body = Json::object();
        body["id"] = id;
        body["title"] = request.title;
        body["description"] = request.description;
        body["quest_document"] = request.questDocument.value_or(QString());
        body["status"] = wireValue(request.status);
        body["priority"] = wireValue(request.priority);
        body["estimated_hours"] = request.estimatedHours ? Json(*request.estimatedHours) : Json();
        body["actual_hours"] = nullptr;
        body["time_spent"] = 0.0;
        if (request.planningRole)
            body["planning_role"] = wireValue(*request.planningRole);
        if (!request.parentIds.isEmpty())
            body["parent_ids"] = taskServiceTextArray(request.parentIds);
        if (request.parentStage)
            body["parent_stage"] = Json{{"group", request.parentStage->first}, {"stage", request.parentStage->second}};
        if (request.workspaceId)
            body["team_id"] = *request.workspaceId;
        if (request.subTeamId)
            body["sub_team_id"] = *request.subTeamId;
        if (request.isTemplate)
            body["is_template"] = true;
        body["visibility"] = wireValue(request.visibility);
        body["chat_room_id"] = nullptr;
        body["knowledge_reward"] = request.knowledgeReward;
        body["input_costs"] = request.inputCosts.value_or(Json::object());
        body["output_rewards"] = request.outputRewards.value_or(Json::object());
        body["skill_tags"] = taskServiceTextArray(request.skillTags.value_or(QStringList()));
        body["gratification_rating"] = nullptr;
        body["due_date"] = request.dueDate ? Json(formatWireTime(*request.dueDate)) : Json();
        body["start_date"] = request.startDate ? Json(formatWireTime(*request.startDate)) : Json();
        body["completed_date"] = nullptr;
        body["created_by"] = request.creatorId;
        body["created_at"] = now;
        body["updated_at"] = now;
        body["last_activity"] = now;
        body["is_drifting"] = false;
        body["is_blocked"] = false;

        BackendExchange exchange{"POST", QStringLiteral("/"), Json(), std::move(body), taskApiHeaders(request.idempotencyKey.value_or(id))};
        const BackendAnswer answer = co_await send(
            std::move(exchange));
        taskServiceRequireReadable(answer);
        if (!isBackendSuccess(answer.status))
            co_return std::nullopt;
        recordEtag(id, answer);
        if (request.onGroupShares)
            request.onGroupShares(parseGroupShares(answer.body.is_object() ? answer.body.value("group_shares", Json())
                                                                           : Json()));
    } catch (const BackendApiException& error) {
        // Without an answer the create may have landed: the caller keeps it to send again.
        if (isUnansweredTaskWrite(error))
            throw;
        logCaughtFailure(taskServiceLog(), "task create", QtInfoMsg);
        co_return std::nullopt;
    } catch (const std::exception&) {
        logCaughtFailure(taskServiceLog(), "task create", QtInfoMsg);
        co_return std::nullopt;
    }

    if (!request.creatorId.isEmpty() && _signedInUser) {
        try {
            const std::optional<User> user = co_await _signedInUser();
            if (!alive)
                co_return std::nullopt;
            if (user)
                co_await assignUserToTask(request.creatorId, request.creatorId, id, user->avatarUrl.value_or(QString()),
                                          user->displayName);
        } catch (const std::exception&) {
            // The task exists; its creator's own assignment can be made again later.
            logCaughtFailure(taskServiceLog(), "task self-assignment", QtInfoMsg);
        }
    }
    if (!alive)
        co_return std::nullopt;
    co_return co_await getTaskById(id);
}

QCoro::Task<std::optional<Task>> TaskService::createTemplate(QString templateId, std::optional<QString> workspaceId)
{
    const RowReading reading = rowReading();
    try {
        Json body = Json{{"id", templateId}, {"title", ""}};
        if (workspaceId)
            body["team_id"] = *workspaceId;
        BackendExchange exchange{"POST", QStringLiteral("/templates"), Json(), std::move(body), taskApiHeaders(taskServiceNewKey())};
        const BackendAnswer answer = co_await send(
            std::move(exchange));
        taskServiceRequireReadable(answer);
        const Json* row = isBackendSuccess(answer.status) ? taskServiceDataObject(answer.body) : nullptr;
        if (!row || !taskServiceRowReaches(*row, reading))
            co_return std::nullopt;
        // The backend answers a row, as in the template list.
        co_return taskFromApiRow(*row, reading.clock->now());
    } catch (const std::exception&) {
        logCaughtFailure(taskServiceLog(), "template create", QtInfoMsg);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TaskService::applyTemplate(QString templateId)
{
    try {
        const QString path =
            QStringLiteral("/templates/") + BackendJsonClient::pathPart(templateId) + QStringLiteral("/apply");
        Json body = Json{{"target_task_id", nullptr}, {"step_ids", nullptr}, {"title", nullptr}};
        BackendExchange exchange{"POST", path, Json(), std::move(body), taskApiHeaders(taskServiceNewKey())};
        const BackendAnswer answer =
            co_await send(std::move(exchange));
        taskServiceRequireReadable(answer);
        const Json* data = isBackendSuccess(answer.status) ? taskServiceDataObject(answer.body) : nullptr;
        const auto root = data ? data->find("root") : Json::const_iterator();
        if (!data || root == data->end() || !root->is_object())
            co_return std::nullopt;
        const std::string id = root->value("id", std::string());
        if (id.empty())
            co_return std::nullopt;
        co_return QString::fromStdString(id);
    } catch (const std::exception&) {
        logCaughtFailure(taskServiceLog(), "template apply", QtInfoMsg);
    }
    co_return std::nullopt;
}

QCoro::Task<TaskSendOutcome> TaskService::sendTaskPatch(QString taskId, TaskPatchMap patch, std::optional<QString> etag,
                                                        std::optional<QString> idempotencyKey)
{
    const RowReading reading = rowReading();
    TaskSendOutcome outcome;
    std::optional<BackendAnswer> answer;
    try {
        BackendExchange exchange{"PUT", QStringLiteral("/") + BackendJsonClient::pathPart(taskId), Json(), taskPatchToJson(patch), taskApiHeaders(idempotencyKey.value_or(taskServiceNewKey()), etag, true)};
        answer = co_await send(std::move(exchange));
        taskServiceRequireReadable(*answer, true);
    } catch (const BackendApiException& error) {
        logCaughtFailure(taskServiceLog(), "task patch", QtInfoMsg);
        outcome.unanswered = isUnansweredTaskWrite(error);
        co_return outcome;
    } catch (const std::exception&) {
        logCaughtFailure(taskServiceLog(), "task patch", QtInfoMsg);
        co_return outcome;
    }
    const int status = answer->status;
    if (status == 412) {
        outcome.status = TaskSendStatus::conflict;
        outcome.etag = taskServiceFreshEtag(*answer);
        if (outcome.etag)
            writeEtag(taskId, *outcome.etag);
    } else if (const std::optional<QString> refusal = writeRefusal(*answer)) {
        outcome.status = TaskSendStatus::denied;
        outcome.message = refusal;
    } else if (const std::optional<QString> unavailable = writeUnavailable(*answer)) {
        outcome.status = TaskSendStatus::unavailable;
        outcome.message = unavailable;
    } else if (isBackendSuccess(status)) {
        outcome.status = TaskSendStatus::ok;
        outcome.etag = taskServiceHeaderText(*answer, "etag");
        if (outcome.etag)
            writeEtag(taskId, *outcome.etag);
        // A row the viewer may not see (another's draft) is neither stored nor shown.
        if (const Json* row = taskServiceDataObject(answer->body); row && taskServiceRowReaches(*row, reading)) {
            outcome.data = *row;
            try {
                if (taskServiceMirrorSource(*row))
                    outcome.task = taskFromApiRow(*row, reading.clock->now());
            } catch (const std::exception&) {
                // The write landed; only the mirrored task's read-back is missing.
                logCaughtFailure(taskServiceLog(), "mirrored task row", QtInfoMsg);
            }
        }
        if (answer->body.is_object()) {
            outcome.groupShares = parseGroupShares(answer->body.value("group_shares", Json()));
            outcome.stageMoves = StageMove::parseList(answer->body.value("stage_moves", Json()));
        }
    } else if (answer->failure && answer->failure->kind == BackendErrorKind::notFound) {
        outcome.status = TaskSendStatus::notFound;
        outcome.message = taskServiceErrorMessage(answer->body);
    } else {
        outcome.status = TaskSendStatus::failed;
        outcome.message = taskServiceErrorMessage(answer->body);
    }
    co_return outcome;
}

QCoro::Task<std::optional<Task>> TaskService::updateTask(QString taskId, TaskPatchMap fields,
                                                         std::optional<QString> idempotencyKey,
                                                         std::optional<QString> ifMatch)
{
    const RowReading reading = rowReading();
    const QString path = QStringLiteral("/") + BackendJsonClient::pathPart(taskId);
    Json body = Json::object();
    for (const auto& [key, value] : fields)
        body[taskServiceQueuedKey(key).toStdString()] = taskServiceQueuedValue(value);
    body["updated_at"] = formatWireTime(_clock.now());
    BackendExchange exchange{"PUT", path, Json(), std::move(body), taskApiHeaders(idempotencyKey.value_or(taskServiceNewKey()), ifMatch, true)};
    const BackendAnswer answer = co_await send(
        std::move(exchange));
    taskServiceRequireReadable(answer);
    if (answer.status == 412) {
        const std::optional<QString> fresh = taskServiceFreshEtag(answer);
        if (fresh)
            writeEtag(taskId, *fresh);
        throw TaskConflictException(taskId, fresh, *answer.failure);
    }
    if (const std::optional<QString> refusal = writeRefusal(answer))
        throw TaskWriteRefusedException(*refusal, *answer.failure);
    // Any other refusal is the caller's to word: a queued write must not pass for sent.
    if (!isBackendSuccess(answer.status))
        throw BackendApiException(answer.failure.value_or(BackendError::fromAnswer(answer.status, answer.body)));
    recordEtag(taskId, answer);
    // The answer carries the written row: reading the whole task again would be a second request.
    if (const Json* row = taskServiceDataObject(answer.body)) {
        // Written, but the task as answered is not the viewer's to see.
        if (!taskServiceRowReaches(*row, reading))
            co_return std::nullopt;
        try {
            co_return taskFromApiRow(*row, reading.clock->now());
        } catch (const std::exception&) {
            logCaughtFailure(taskServiceLog(), "task row of a write's answer", QtInfoMsg);
        }
    }
    co_return co_await getTaskById(taskId);
}

QCoro::Task<bool> TaskService::sendLifecycle(QByteArray method, QString path, std::optional<QString> idempotencyKey)
{
    if (!_client.currentToken())
        co_return false;
    std::optional<BackendAnswer> answer;
    try {
        TaskServiceHeaders headers;
        if (idempotencyKey)
            headers.append({QByteArrayLiteral("Idempotency-Key"), idempotencyKey->toUtf8()});
        BackendExchange exchange{std::move(method), std::move(path), Json(), std::nullopt, std::move(headers), false};
        answer = co_await send(std::move(exchange));
        taskServiceRequireReadable(*answer, true);
    } catch (const BackendApiException& error) {
        logCaughtFailure(taskServiceLog(), "task lifecycle", QtInfoMsg);
        // It may have landed: the caller keeps it to send again under the same key.
        if (isUnansweredTaskWrite(error))
            throw;
        co_return false;
    } catch (const std::exception&) {
        logCaughtFailure(taskServiceLog(), "task lifecycle", QtInfoMsg);
        co_return false;
    }
    if (const std::optional<QString> refusal = writeRefusal(*answer))
        throw TaskWriteRefusedException(*refusal, *answer->failure);
    if (const std::optional<QString> unavailable = writeUnavailable(*answer))
        throw TaskMirrorUnavailableException(*unavailable, *answer->failure);
    co_return isBackendSuccess(answer->status);
}

QCoro::Task<bool> TaskService::deleteTask(QString taskId, std::optional<QString> idempotencyKey)
{
    QString path;
    try {
        path = QStringLiteral("/") + BackendJsonClient::pathPart(taskId);
    } catch (const BackendApiException&) {
        logCaughtFailure(taskServiceLog(), "task delete", QtInfoMsg);
        co_return false;
    }
    co_return co_await sendLifecycle("DELETE", std::move(path), std::move(idempotencyKey));
}

QCoro::Task<bool> TaskService::restoreTask(QString taskId)
{
    QString path;
    try {
        path = QStringLiteral("/") + BackendJsonClient::pathPart(taskId) + QStringLiteral("/restore");
    } catch (const BackendApiException&) {
        logCaughtFailure(taskServiceLog(), "task restore", QtInfoMsg);
        co_return false;
    }
    co_return co_await sendLifecycle("POST", std::move(path), std::nullopt);
}

QCoro::Task<bool> TaskService::assignUserToTask(QString actorId, QString assignedById, QString taskId, QString avatarUrl,
                                                QString userName, std::optional<QString> role)
{
    if (!_client.currentToken())
        co_return false;
    try {
        Json body = Json{{"id", taskServiceNewKey()}, {"actor_id", actorId}, {"assigned_by", assignedById},
                         {"user_name", userName}, {"user_avatar", avatarUrl}, {"is_admin", false}};
        if (role)
            body["role"] = *role;
        BackendExchange exchange{"POST", QStringLiteral("/") + BackendJsonClient::pathPart(taskId) + QStringLiteral("/assignments"), Json(), std::move(body), {}};
        const BackendAnswer answer = co_await send(
            std::move(exchange));
        taskServiceRequireReadable(answer);
        co_return isBackendSuccess(answer.status);
    } catch (const std::exception&) {
        logCaughtFailure(taskServiceLog(), "task assignment", QtInfoMsg);
    }
    co_return false;
}

QCoro::Task<bool> TaskService::removeUserFromTask(QString taskId, QString userId)
{
    if (!_client.currentToken())
        co_return false;
    try {
        BackendExchange exchange{"DELETE", QStringLiteral("/") + BackendJsonClient::pathPart(taskId) + QStringLiteral("/assignments/") + BackendJsonClient::pathPart(userId), Json(), std::nullopt, {}, false};
        const BackendAnswer answer = co_await send(
            std::move(exchange));
        taskServiceRequireReadable(answer);
        co_return isBackendSuccess(answer.status);
    } catch (const std::exception&) {
        logCaughtFailure(taskServiceLog(), "task unassignment", QtInfoMsg);
    }
    co_return false;
}

QCoro::Task<Json> TaskService::confirmTask(QString taskId)
{
    BackendExchange exchange{"POST", QStringLiteral("/") + BackendJsonClient::pathPart(taskId) + QStringLiteral("/confirm"), Json(), std::nullopt, {}};
    const BackendAnswer answer = co_await send(
        std::move(exchange));
    taskServiceRequireReadable(answer);
    if (isBackendSuccess(answer.status) && answer.body.is_object())
        co_return answer.body;
    const QString detail = answer.body.is_object() && answer.body.contains("detail") ? displayText(answer.body["detail"])
                                                                                      : displayText(answer.body);
    BackendError error = answer.failure.value_or(BackendError::fromAnswer(answer.status, answer.body));
    error.message = QStringLiteral("confirmTask failed (%1): %2").arg(answer.status).arg(detail);
    throw BackendApiException(std::move(error));
}

QCoro::Task<std::optional<Task>> TaskService::updateHierarchy(QString taskId, std::optional<QString> sourceParentId,
                                                              std::optional<QString> targetParentId, bool add,
                                                              bool remove, std::optional<QString> beforeTaskId)
{
    const RowReading reading = rowReading();
    const auto orNull = [](const std::optional<QString>& value) { return value ? Json(*value) : Json(); };
    Json body = Json{{"source_parent_id", orNull(sourceParentId)},
                     {"target_parent_id", orNull(targetParentId)},
                     {"mode", remove ? "remove" : add ? "add" : "move"},
                     {"before_task_id", orNull(beforeTaskId)}};
    BackendExchange exchange{"PATCH", QStringLiteral("/") + BackendJsonClient::pathPart(taskId) + QStringLiteral("/hierarchy"), Json(), std::move(body), taskApiHeaders(taskServiceNewKey())};
    const BackendAnswer answer = co_await send(
        std::move(exchange));
    taskServiceRequireReadable(answer);
    const Json* row = isBackendSuccess(answer.status) ? taskServiceDataObject(answer.body) : nullptr;
    if (!row || !taskServiceRowReaches(*row, reading))
        co_return std::nullopt;
    co_return taskFromApiRow(*row, reading.clock->now());
}

QCoro::Task<std::optional<Task>> TaskService::editAttachedDocuments(QString taskId,
                                                                   std::function<QStringList(const QStringList&)> edit)
{
    const RowReading reading = rowReading();
    const QString path = QStringLiteral("/") + BackendJsonClient::pathPart(taskId);
    for (int attempt = 0; attempt < 3; ++attempt) {
        BackendExchange exchange{"GET", path, Json(), std::nullopt, taskApiHeaders()};
        const BackendAnswer read = co_await send(std::move(exchange));
        taskServiceRequireReadable(read);
        const Json* row = read.status == 200 ? taskServiceDataObject(read.body) : nullptr;
        if (!row || !taskServiceRowReaches(*row, reading))
            co_return std::nullopt;
        const std::optional<QString> etag = taskServiceHeaderText(read, "etag");
        Task current = taskFromApiRow(*row, reading.clock->now());
        const QStringList documents = edit(current->attachedDocumentIds);
        BackendExchange call{"PUT", path, Json(), Json{{"attached_document_ids", taskServiceTextArray(documents)}}, taskApiHeaders(taskServiceNewKey(), etag)};
        const BackendAnswer written = co_await send(std::move(call));
        taskServiceRequireReadable(written);
        if (written.status == 412)
            continue;
        if (!isBackendSuccess(written.status))
            co_return std::nullopt;
        recordEtag(taskId, written);
        if (const Json* answered = taskServiceDataObject(written.body))
            co_return taskServiceRowReaches(*answered, reading) ? std::optional<Task>(taskFromApiRow(*answered, reading.clock->now())) : std::nullopt;
        current.edit().attachedDocumentIds = documents;
        co_return current;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<TaskChatLink>> TaskService::connectChat(QString taskId, QString roomId,
                                                                  std::optional<QString> fromTaskId,
                                                                  ChatLinkErrorSink onError)
{
    try {
        Json body = Json{{"chat_room_id", roomId}};
        if (fromTaskId)
            body["from_task_id"] = *fromTaskId;
        BackendExchange exchange{"POST", QStringLiteral("/") + BackendJsonClient::pathPart(taskId) + QStringLiteral("/chat-links"), Json(), std::move(body), taskApiHeaders()};
        const BackendAnswer answer = co_await send(
            std::move(exchange));
        taskServiceRequireReadable(answer);
        if (isBackendSuccess(answer.status) && answer.body.is_object())
            co_return TaskChatLink::fromJson(answer.body);
        if (onError)
            onError(std::make_exception_ptr(
                BackendApiException(answer.failure.value_or(BackendError::fromAnswer(answer.status, answer.body)))));
    } catch (...) {
        if (!onError)
            logCaughtFailure(taskServiceLog(), "task chat link", QtInfoMsg);
        else
            onError(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<bool> TaskService::disconnectChat(QString taskId, QString roomId)
{
    try {
        BackendExchange exchange{"DELETE", QStringLiteral("/") + BackendJsonClient::pathPart(taskId) + QStringLiteral("/chat-links/") + BackendJsonClient::pathPart(roomId), Json(), std::nullopt, taskApiHeaders()};
        const BackendAnswer answer = co_await send(
            std::move(exchange));
        taskServiceRequireReadable(answer);
        co_return isBackendSuccess(answer.status);
    } catch (const std::exception&) {
        logCaughtFailure(taskServiceLog(), "task chat unlink", QtInfoMsg);
    }
    co_return false;
}

} // namespace tolvik
