// The computers and terminal sessions API:
//   GET  /api/v1/computers?team_id=                 -> the caller's computer entries (a list; those kept
//        with another workspace left out); 503 while "computers_switched_off" is set
//   POST /api/v1/computers/{id}/terminal-sessions   {"owning_task_id","team_id","program","resource_id",
//        "choose_repository","workspace_mode"} -> {"execution_id","needs_github","note"} (201); 404
//        unless the caller's computer, 409 when its shells are switched off
//   GET  /api/v1/runs?limit=&kind=&owning_task_id=  -> the caller's runs, newest first (a list)
//   GET  /api/v1/runs/{id}; POST .../attach {"task_id"}, .../detach, .../thread
//   POST /api/v1/executions/{id}/control | release-control | pause | resume | cancel -> the execution
//   POST /api/v1/executions/{id}/loopback {"viewer_id","device_id","platform"} -> the local ticket
//   POST /api/v1/executions/{id}/attachments {"name","content_base64"} -> where the file landed
//   GET  /api/v1/executions/{id}/file?path=&download=, .../files?path=, .../diff, .../events?after_sequence=
//   POST /api/v1/rooms/{id}/computer {}; GET /api/v1/rooms/{id}/computer
// A start on a room's cloud computer (its "computer_id") is refused 503 "cloud_computers_busy" with
// "retry_at" while standInSetCloudComputersBusy holds, as is ensuring a room's computer; a personal
// computer with a "capacity" refuses a start 409 "preferred_computer_at_capacity" with the caller's
// live sessions on it as "holders" and its "held_by_others". Starts, keyboard changes, attach and
// detach (with "detached_from_task_id") publish "execution.changed" to the owner's inbox; tests
// flag a session ("execution.attention") and report its working copy ("execution.workspace").
// Computers are seeded by tests (standInPutComputer). Runs, frames, events and files sent into a
// session are kept in the store (store_terminals.cpp); each execution runs the scripted program
// of TerminalLive, which also serves its live topic on the gateway.
#include "api_context.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "json_util.h"
#include "store.h"
#include "tasks/task_routes.h"
#include "terminal_live.h"

#include <nlohmann/json.hpp>

namespace tolvik::devbackend {

namespace {

QString computerRoutesKey(const QString& userId)
{
    return QStringLiteral("computers:") + userId;
}

QString computerRoutesRoomKey(const QString& roomId)
{
    return QStringLiteral("room_computer:") + roomId;
}

constexpr qint64 kComputerRoutesMaxAttachment = 10'485'760;

QString computerRoutesRoomOfKey(const QString& computerId)
{
    return QStringLiteral("room_computer_of:") + computerId;
}

const char* const kComputerRoutesBusyKey = "cloud_computers_busy";

std::optional<HttpResponse> computerRoutesBusyRefusal(Store& store)
{
    const Json busy = store.metaJson(QString::fromLatin1(kComputerRoutesBusyKey), Json());
    if (busy.is_null())
        return std::nullopt;
    Json details = Json::object();
    if (busy.is_string())
        details["retry_at"] = busy;
    return HttpResponse::errorForm(503, QString::fromLatin1(kComputerRoutesBusyKey),
                                   QStringLiteral("Every cloud computer is busy."), details);
}

bool computerRoutesFinished(const Json& execution)
{
    const QString status = jsonString(execution, "status");
    return status == QLatin1String("completed") || status == QLatin1String("failed")
           || status == QLatin1String("cancelled");
}

// The newest attempt of a run.
Json computerRoutesLatest(const Json& run)
{
    Json latest;
    for (const Json& execution : run.value("executions", Json::array())) {
        if (latest.is_null() || execution.value("attempt", 0) > latest.value("attempt", 0))
            latest = execution;
    }
    return latest;
}

// Tells the owner's inbox what changed about one execution of a run.
void computerRoutesPublishChange(ApiContext& context, const QString& userId, const Json& run, const Json& execution,
                                 const std::optional<QString>& detachedFrom = std::nullopt)
{
    if (!execution.is_object())
        return;
    Json data = execution;
    data["kind"] = "terminal";
    data["execution_id"] = execution.value("id", Json());
    data["execution_run_id"] = run.value("id", Json());
    data["owning_task_id"] = run.value("owning_task_id", Json());
    if (detachedFrom)
        data["detached_from_task_id"] = toStd(*detachedFrom);
    context.hub.publishInbox(userId, QStringLiteral("execution.changed"), QStringLiteral("computers"), data);
}

// The caller's live sessions on a computer, as capacity holders.
Json computerRoutesHolders(Store& store, const QString& userId, const QString& computerId)
{
    Json holders = Json::array();
    for (const Json& run : store.terminalRunsOf(userId)) {
        const Json latest = computerRoutesLatest(run);
        if (!latest.is_object() || jsonString(latest, "computer_id") != computerId || computerRoutesFinished(latest))
            continue;
        Json holder{{"execution_id", latest.value("id", Json())}, {"started_at", run.value("created_at", Json())}};
        if (hasString(run, "task_title"))
            holder["task_title"] = run["task_title"];
        holders.push_back(holder);
    }
    return holders;
}


HttpResponse computerRoutesNotFound()
{
    return HttpResponse::detailText(404, QStringLiteral("Execution not found"));
}

// The caller's run, or the refusal.
std::optional<Json> computerRoutesOwnRun(Store& store, const QString& runId, const QString& userId)
{
    const std::optional<Json> run = store.terminalRun(runId);
    if (!run || jsonString(*run, "created_by") != userId)
        return std::nullopt;
    return run;
}

// The caller's execution, or none (unknown and other people's look the same).
std::optional<Json> computerRoutesOwnExecution(ApiContext& context, const QString& executionId, const QString& userId)
{
    const auto owner = context.store.terminalRunOfExecution(executionId);
    if (!owner || owner->first != userId)
        return std::nullopt;
    return context.terminals->execution(executionId);
}

using ExecutionHandler = std::function<HttpResponse(const HttpRequest&, const AuthContext&, const QString& executionId,
                                                    const Json& execution)>;

Router::Handler computerRoutesForExecution(ApiContext& context, ExecutionHandler handler)
{
    return withBearer(context, [&context, handler](const HttpRequest& request, const AuthContext& user) {
        const QString executionId = request.params.value(QStringLiteral("id"));
        const std::optional<Json> execution = computerRoutesOwnExecution(context, executionId, user.userId);
        if (!execution)
            return computerRoutesNotFound();
        return handler(request, user, executionId, *execution);
    });
}

void computerRoutesControl(Router& router, ApiContext& context, const char* action, Json changes,
                           const char* eventType)
{
    router.add("POST", QStringLiteral("/api/v1/executions/{id}/") + QString::fromLatin1(action),
               computerRoutesForExecution(context, [&context, changes, eventType](const HttpRequest&,
                                                                                  const AuthContext& user,
                                                                                  const QString& executionId,
                                                                                  const Json&) {
        Json applied = changes;
        if (applied.contains("controller_user_id") && applied["controller_user_id"].is_string())
            applied["controller_user_id"] = toStd(user.userId);
        const std::optional<Json> updated = context.terminals->updateExecution(executionId, applied, true);
        context.store.appendTerminalEvent(executionId, QString::fromLatin1(eventType), Json::object(), nowMicros() / 1000);
        if (jsonString(applied, "status") == QLatin1String("cancelled"))
            context.terminals->end(executionId, QStringLiteral("the session was stopped"));
        if (const auto owner = context.store.terminalRunOfExecution(executionId); owner && updated)
            computerRoutesPublishChange(context, user.userId, owner->second, *updated);
        return HttpResponse::json(200, updated.value_or(Json::object()));
    }));
}

} // namespace

void standInPutComputer(Store& store, const QString& userId, const Json& entry)
{
    Json list = store.metaJson(computerRoutesKey(userId), Json::array());
    Json kept = Json::array();
    for (const Json& known : list) {
        if (jsonString(known, "id") != jsonString(entry, "id"))
            kept.push_back(known);
    }
    kept.push_back(entry);
    store.setMetaJson(computerRoutesKey(userId), kept);
}

void standInSetCloudComputersBusy(Store& store, bool busy, const std::optional<QString>& retryAt)
{
    store.setMetaJson(QString::fromLatin1(kComputerRoutesBusyKey),
                      !busy ? Json() : retryAt ? Json(toStd(*retryAt)) : Json(true));
}

void standInPutRoomComputer(Store& store, const QString& roomId, const Json& computer)
{
    if (computer.is_null()) {
        store.setMetaJson(computerRoutesRoomKey(roomId), Json());
        return;
    }
    store.setMetaJson(computerRoutesRoomKey(roomId), computer);
    store.setMetaJson(computerRoutesRoomOfKey(jsonString(computer, "computer_id")), toStd(roomId));
}

void standInFlagExecution(EventHub& hub, const QString& userId, const QString& executionId, const QString& title)
{
    Json data{{"execution_id", toStd(executionId)}};
    if (!title.isEmpty())
        data["title"] = toStd(title);
    hub.publishInbox(userId, QStringLiteral("execution.attention"), QStringLiteral("computers"), data);
}

bool standInSetExecutionWorkspace(Store& store, EventHub& hub, const QString& executionId, const Json& workspace)
{
    auto owner = store.terminalRunOfExecution(executionId);
    if (!owner)
        return false;
    for (Json& execution : owner->second["executions"]) {
        if (jsonString(execution, "id") == executionId)
            execution["workspace"] = workspace;
    }
    store.putTerminalRun(owner->first, owner->second);
    hub.publishInbox(owner->first, QStringLiteral("execution.workspace"), QStringLiteral("computers"),
                     Json{{"execution_id", toStd(executionId)}, {"workspace", workspace}});
    return true;
}

void registerComputerRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;

    router.add("GET", QStringLiteral("/api/v1/computers"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        // The switch a deployment without computers answers with.
        if (store.metaJson(QStringLiteral("computers_switched_off"), false).get<bool>())
            return HttpResponse::detailText(503, QStringLiteral("Computers are switched off"));
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        Json answer = Json::array();
        for (const Json& entry : store.metaJson(computerRoutesKey(user.userId), Json::array())) {
            // An entry kept with a workspace is listed only for that workspace.
            if (!teamId.isEmpty() && hasString(entry, "team_id") && jsonString(entry, "team_id") != teamId)
                continue;
            answer.push_back(entry);
        }
        return HttpResponse::json(200, answer);
    }));

    router.add("POST", QStringLiteral("/api/v1/computers/{id}/terminal-sessions"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString computerId = request.params.value(QStringLiteral("id"));
        std::optional<Json> computer;
        for (const Json& entry : store.metaJson(computerRoutesKey(user.userId), Json::array())) {
            if (jsonString(entry, "id") == computerId)
                computer = entry;
        }
        const QString roomOfComputer = store.metaJson(computerRoutesRoomOfKey(computerId), Json("")).get<std::string>().c_str();
        if (!computer && !roomOfComputer.isEmpty()) {
            if (const std::optional<HttpResponse> refused = productRoomAccess(context, roomOfComputer, user.userId))
                return *refused;
            if (const std::optional<HttpResponse> busy = computerRoutesBusyRefusal(store))
                return *busy;
            computer = Json{{"id", toStd(computerId)}, {"location", "cloud"}, {"shell_enabled", true}};
        }
        if (!computer)
            return HttpResponse::detailText(404, QStringLiteral("Computer not found"));
        const auto shell = computer->find("shell_enabled");
        if (shell == computer->end() || !shell->is_boolean() || !shell->get<bool>())
            return HttpResponse::detailText(409, QStringLiteral("Shells are switched off on this computer"));
        if (const auto capacity = computer->find("capacity"); capacity != computer->end() && capacity->is_number_integer()) {
            const Json holders = computerRoutesHolders(store, user.userId, computerId);
            if (qint64(holders.size()) >= capacity->get<qint64>()) {
                return HttpResponse::errorForm(409, QStringLiteral("preferred_computer_at_capacity"),
                                               QStringLiteral("This computer is running as many terminals as it can."),
                                               Json{{"holders", holders}, {"held_by_others", computer->value("held_by_others", 0)}});
            }
        }
        // What runs, in which workspace, and where the session's folder comes from.
        const Json program = body->value("program", Json("shell"));
        if (!program.is_string() || program.get<std::string>().empty())
            return HttpResponse::fieldIssue(422, QStringLiteral("program"), QStringLiteral("Input should be a program name"),
                                            QStringLiteral("string_type"));
        const QString teamId = jsonString(*body, "team_id");
        if (standInForeignTeam(store, teamId, user.userId))
            return HttpResponse::detailText(403, QStringLiteral("Not a member of this workspace"));
        const Json mode = body->value("workspace_mode", Json());
        if (!mode.is_null() && mode != Json("current_folder") && mode != Json("worktree"))
            return HttpResponse::fieldIssue(422, QStringLiteral("workspace_mode"), QStringLiteral("Input should be 'current_folder' or 'worktree'"),
                                            QStringLiteral("enum"));
        const bool chooseRepository = body->value("choose_repository", false) == true;
        const QString runId = newUuid();
        const QString executionId = newUuid();
        const QString taskId = jsonString(*body, "owning_task_id");
        // A session on a task the caller may not read is as on a missing one: nothing of it is named.
        if (!taskId.isEmpty() && store.task(taskId) && !standInCanSeeTask(store, taskId, user.userId))
            return HttpResponse::detailText(404, QStringLiteral("Task not found"));
        Json execution{{"id", toStd(executionId)},
                       {"execution_run_id", toStd(runId)},
                       {"kind", "terminal"},
                       {"status", "queued"},
                       {"attempt", 1},
                       {"computer_id", toStd(computerId)},
                       {"provenance", {{"native", false}, {"location", toStd(jsonString(*computer, "location"))}}}};
        execution["program"] = program;
        Json note;
        if (hasString(*body, "resource_id")) {
            execution["workspace"] = Json{{"repository", toStd(jsonString(*body, "resource_id"))}, {"changed_files", 0}, {"mode", mode}};
        } else if (chooseRepository) {
            // No repository yet: the session opens where the user picks one.
            execution["workspace"] = Json{{"repository", nullptr}, {"changed_files", 0}, {"mode", mode}, {"choosing_repository", true}};
            note = "Choose a repository in the terminal to start working in it.";
        }
        Json run{{"id", toStd(runId)},
                 {"team_id", teamId.isEmpty() ? Json() : Json(toStd(teamId))},
                 {"owning_task_id", taskId.isEmpty() ? Json() : Json(toStd(taskId))},
                 {"created_by", toStd(user.userId)},
                 {"created_at", toStd(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))},
                 {"executions", Json::array({execution})}};
        for (const TaskRecord& task : taskId.isEmpty() ? QList<TaskRecord>() : store.tasks()) {
            if (jsonString(task.row, "id") == taskId && hasString(task.row, "title"))
                run["task_title"] = task.row["title"];
        }
        store.putTerminalRun(user.userId, run);
        context.terminals->started(executionId);
        computerRoutesPublishChange(context, user.userId, run, execution);
        return HttpResponse::json(201, Json{{"execution_id", toStd(executionId)}, {"needs_github", false}, {"note", note}});
    }));

    router.add("GET", QStringLiteral("/api/v1/runs"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString taskId = request.queryValue(QStringLiteral("owning_task_id"));
        const QString kind = request.queryValue(QStringLiteral("kind"));
        const int limit = queryInt(request, QStringLiteral("limit"), 100, 1, 500);
        Json answer = Json::array();
        for (const Json& run : store.terminalRunsOf(user.userId)) {
            if (!taskId.isEmpty() && jsonString(run, "owning_task_id") != taskId)
                continue;
            bool ofKind = kind.isEmpty();
            for (const Json& execution : run.value("executions", Json::array()))
                ofKind = ofKind || jsonString(execution, "kind") == kind;
            if (!ofKind)
                continue;
            if (int(answer.size()) >= limit)
                break;
            answer.push_back(run);
        }
        return HttpResponse::json(200, answer);
    }));

    router.add("GET", QStringLiteral("/api/v1/runs/{id}"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const std::optional<Json> run = computerRoutesOwnRun(store, request.params.value(QStringLiteral("id")), user.userId);
        return run ? HttpResponse::json(200, *run) : HttpResponse::detailText(404, QStringLiteral("Run not found"));
    }));

    router.add("POST", QStringLiteral("/api/v1/runs/{id}/attach"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        std::optional<Json> run = computerRoutesOwnRun(store, request.params.value(QStringLiteral("id")), user.userId);
        if (!run)
            return HttpResponse::detailText(404, QStringLiteral("Run not found"));
        if (!hasString(*body, "task_id"))
            return HttpResponse::fieldIssue(422, QStringLiteral("task_id"), QStringLiteral("Field required"), QStringLiteral("missing"));
        (*run)["owning_task_id"] = toStd(jsonString(*body, "task_id"));
        store.putTerminalRun(user.userId, *run);
        computerRoutesPublishChange(context, user.userId, *run, computerRoutesLatest(*run));
        return HttpResponse::json(200, *run);
    }));

    router.add("POST", QStringLiteral("/api/v1/runs/{id}/detach"),
               withBearer(context, [&store, &context](const HttpRequest& request, const AuthContext& user) {
        std::optional<Json> run = computerRoutesOwnRun(store, request.params.value(QStringLiteral("id")), user.userId);
        if (!run)
            return HttpResponse::detailText(404, QStringLiteral("Run not found"));
        const std::optional<QString> detachedFrom = hasString(*run, "owning_task_id")
                                                        ? std::optional<QString>(jsonString(*run, "owning_task_id"))
                                                        : std::nullopt;
        (*run)["owning_task_id"] = nullptr;
        store.putTerminalRun(user.userId, *run);
        if (detachedFrom)
            computerRoutesPublishChange(context, user.userId, *run, computerRoutesLatest(*run), detachedFrom);
        return HttpResponse::json(200, *run);
    }));

    // A run's thread is a real room of the user's, made on first ask and kept; under the owning
    // task's room when the user is in it.
    router.add("POST", QStringLiteral("/api/v1/runs/{id}/thread"),
               withBearer(context, [&context, &store](const HttpRequest& request, const AuthContext& user) {
        std::optional<Json> run = computerRoutesOwnRun(store, request.params.value(QStringLiteral("id")), user.userId);
        if (!run)
            return HttpResponse::detailText(404, QStringLiteral("Run not found"));
        std::optional<RoomRecord> room =
            hasString(*run, "thread_id") ? store.room(jsonString(*run, "thread_id")) : std::nullopt;
        if (!room) {
            QString parent;
            const QString taskId = jsonString(*run, "owning_task_id");
            for (const TaskRecord& task : taskId.isEmpty() ? QList<TaskRecord>() : store.tasks()) {
                if (jsonString(task.row, "id") == taskId && hasString(task.row, "chat_room_id"))
                    parent = jsonString(task.row, "chat_room_id");
            }
            if (!parent.isEmpty() && !store.isParticipant(parent, user.userId))
                parent.clear();
            const QString title = hasString(*run, "task_title") ? jsonString(*run, "task_title") : QStringLiteral("Terminal session");
            store.transaction([&] {
                room = context.chat.createRoom(QStringLiteral("group"), title,
                                               parent.isEmpty() ? QString() : store.room(parent)->teamId, user.userId,
                                               {user.userId});
                Json extras{{"run_id", (*run)["id"]}};
                if (!parent.isEmpty())
                    extras.update(Json{{"parent_room_id", toStd(parent)}, {"root_room_id", toStd(parent)}, {"thread_depth", 1}});
                store.setRoomExtras(room->id, extras);
                (*run)["thread_id"] = toStd(room->id);
                store.putTerminalRun(user.userId, *run);
            });
        }
        Json thread = context.chat.roomJson(*room, user.userId);
        const Json extras = store.roomExtras(room->id);
        for (auto it = extras.begin(); it != extras.end(); ++it)
            thread[it.key()] = it.value();
        return HttpResponse::json(200, Json{{"thread", thread}});
    }));

    computerRoutesControl(router, context, "control",
                          Json{{"status", "user_controlling"}, {"controller_user_id", ""}}, "control_granted");
    computerRoutesControl(router, context, "release-control",
                          Json{{"status", "running"}, {"controller_user_id", nullptr}, {"controller_viewer_id", nullptr},
                               {"controller_device_id", nullptr}, {"controller_platform", nullptr}},
                          "control_released");
    computerRoutesControl(router, context, "pause", Json{{"status", "paused"}}, "paused");
    computerRoutesControl(router, context, "resume", Json{{"status", "running"}}, "resumed");
    computerRoutesControl(router, context, "cancel", Json{{"status", "cancelled"}}, "cancelled");

    router.add("POST", QStringLiteral("/api/v1/executions/{id}/loopback"),
               computerRoutesForExecution(context, [&context](const HttpRequest& request, const AuthContext&,
                                                              const QString& executionId, const Json&) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (!hasString(*body, "viewer_id"))
            return HttpResponse::fieldIssue(422, QStringLiteral("viewer_id"), QStringLiteral("Field required"), QStringLiteral("missing"));
        // The asking device and its platform are optional, but text when given.
        for (const char* key : {"device_id", "platform"})
            if (!hasString(*body, key) && body->contains(key) && !(*body)[key].is_null())
                return HttpResponse::fieldIssue(422, QString::fromLatin1(key), QStringLiteral("Input should be a valid string"),
                                                QStringLiteral("string_type"));
        return HttpResponse::json(200, context.terminals->loopbackTicket(executionId));
    }));

    router.add("POST", QStringLiteral("/api/v1/executions/{id}/attachments"),
               computerRoutesForExecution(context, [&store](const HttpRequest& request, const AuthContext&,
                                                            const QString& executionId, const Json&) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString name = jsonString(*body, "name");
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String("."))
            return HttpResponse::fieldIssue(422, QStringLiteral("name"), QStringLiteral("A file name is required"), QStringLiteral("value_error"));
        auto bytes = QByteArray::fromBase64Encoding(jsonString(*body, "content_base64").toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return HttpResponse::fieldIssue(422, QStringLiteral("content_base64"), QStringLiteral("Not Base64"), QStringLiteral("value_error"));
        if (bytes.decoded.size() > kComputerRoutesMaxAttachment)
            return HttpResponse::errorForm(413, QStringLiteral("too_large"), QStringLiteral("The file is too large."), Json::object());
        const QString path = QStringLiteral("uploads/") + name;
        store.putTerminalFile(executionId, path, bytes.decoded);
        return HttpResponse::json(200, Json{{"path", toStd(path)}, {"name", toStd(name)},
                                            {"insert_text", toStd(QStringLiteral("'") + path + QStringLiteral("' "))},
                                            {"size_bytes", bytes.decoded.size()}});
    }));

    router.add("GET", QStringLiteral("/api/v1/executions/{id}/file"),
               computerRoutesForExecution(context, [&store](const HttpRequest& request, const AuthContext&,
                                                            const QString& executionId, const Json&) {
        const QString path = request.queryValue(QStringLiteral("path"));
        const std::optional<QByteArray> bytes = store.terminalFile(executionId, path);
        if (!bytes)
            return HttpResponse::detailText(404, QStringLiteral("File not found"));
        const QString name = path.section(QLatin1Char('/'), -1);
        if (request.queryValue(QStringLiteral("download")) == QLatin1String("true"))
            return HttpResponse::json(200, Json{{"name", toStd(name)}, {"content_base64", bytes->toBase64().toStdString()}});
        constexpr qsizetype kShown = 262'144;
        const bool truncated = bytes->size() > kShown;
        return HttpResponse::json(200, Json{{"name", toStd(name)}, {"size", bytes->size()},
                                            {"text", toStd(QString::fromUtf8(bytes->left(kShown)))}, {"truncated", truncated}});
    }));

    router.add("GET", QStringLiteral("/api/v1/executions/{id}/files"),
               computerRoutesForExecution(context, [&store](const HttpRequest& request, const AuthContext&,
                                                            const QString& executionId, const Json&) {
        QString folder = request.queryValue(QStringLiteral("path"));
        if (folder.isEmpty())
            folder = QStringLiteral("uploads");
        Json entries = Json::array();
        for (const QString& path : store.terminalFilePaths(executionId)) {
            if (path.section(QLatin1Char('/'), 0, -2) != folder)
                continue;
            entries.push_back(Json{{"name", toStd(path.section(QLatin1Char('/'), -1))}, {"type", "file"},
                                   {"size", store.terminalFile(executionId, path).value_or(QByteArray()).size()}});
        }
        return HttpResponse::json(200, Json{{"path", toStd(folder)}, {"entries", entries}, {"more", 0}});
    }));

    router.add("GET", QStringLiteral("/api/v1/executions/{id}/diff"),
               computerRoutesForExecution(context, [&store](const HttpRequest&, const AuthContext&,
                                                            const QString& executionId, const Json&) {
        // A file sent into the session shows as added lines in its folder.
        QString diff;
        for (const QString& path : store.terminalFilePaths(executionId)) {
            QStringList lines = QString::fromUtf8(store.terminalFile(executionId, path).value_or(QByteArray()))
                                    .split(QLatin1Char('\n'));
            // A final line break ends the last line; it starts no empty one.
            if (lines.size() > 1 && lines.back().isEmpty())
                lines.removeLast();
            diff += QStringLiteral("diff --git a/") + path + QStringLiteral(" b/") + path
                    + QStringLiteral("\nnew file mode 100644\n--- /dev/null\n+++ b/") + path + QStringLiteral("\n@@ -0,0 +1,")
                    + QString::number(lines.size()) + QStringLiteral(" @@\n");
            for (const QString& line : lines)
                diff += QLatin1Char('+') + line + QLatin1Char('\n');
        }
        return HttpResponse::json(200, Json{{"diff", toStd(diff)}, {"truncated", false}, {"folder", "~"},
                                            {"shared_with", 0}, {"message", ""}});
    }));

    router.add("GET", QStringLiteral("/api/v1/executions/{id}/events"),
               computerRoutesForExecution(context, [&store](const HttpRequest& request, const AuthContext&,
                                                            const QString& executionId, const Json& execution) {
        const qint64 after = request.queryValue(QStringLiteral("after_sequence")).toLongLong();
        Json events = Json::array();
        for (const Json& event : store.terminalEventsAfter(executionId, after)) {
            const QDateTime created = QDateTime::fromMSecsSinceEpoch(event.value("created_ms", qint64(0)), Qt::UTC);
            events.push_back(Json{{"sequence", event["sequence"]}, {"event_type", event["event_type"]},
                                  {"payload", event["payload"]},
                                  {"created_at", toStd(created.toString(Qt::ISODateWithMs))}});
        }
        return HttpResponse::json(200, Json{{"execution", execution}, {"events", events}});
    }));

    router.add("POST", QStringLiteral("/api/v1/rooms/{id}/computer"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        if (const std::optional<HttpResponse> refused = productRoomAccess(context, roomId, user.userId))
            return *refused;
        Json computer = context.store.metaJson(computerRoutesRoomKey(roomId), Json());
        if (!computer.is_object()) {
            if (const std::optional<HttpResponse> busy = computerRoutesBusyRefusal(context.store))
                return *busy;
            computer = Json{{"computer_id", toStd(newUuid())}, {"status", "setting_up"}, {"kind", "room"},
                            {"room_id", toStd(roomId)}, {"step", "Starting the computer"},
                            {"setup", {{"step", "Starting the computer"}, {"done", Json::array()}}},
                            {"created_at", toStd(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs))}};
            context.store.setMetaJson(computerRoutesRoomKey(roomId), computer);
            context.store.setMetaJson(computerRoutesRoomOfKey(jsonString(computer, "computer_id")), toStd(roomId));
            // Everyone in the room sees its computer start, on each of their clients.
            for (const QString& member : context.store.participants(roomId))
                context.hub.publishInbox(member, QStringLiteral("computer.changed"), QStringLiteral("computers"),
                                         Json{{"computer_id", computer["computer_id"]},
                                              {"room_id", toStd(roomId)},
                                              {"setup", computer["setup"]}});
        } else {
            noteWriteUnchanged(request); // the room's computer runs already
        }
        return HttpResponse::json(200, computer);
    }));

    router.add("GET", QStringLiteral("/api/v1/rooms/{id}/computer"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString roomId = request.params.value(QStringLiteral("id"));
        if (const std::optional<HttpResponse> refused = productRoomAccess(context, roomId, user.userId))
            return *refused;
        const Json computer = context.store.metaJson(computerRoutesRoomKey(roomId), Json());
        const Json busy = context.store.metaJson(QString::fromLatin1(kComputerRoutesBusyKey), Json());
        return HttpResponse::json(200, Json{{"computer", computer}, {"retry_at", busy.is_string() ? busy : Json()}});
    }));
}

} // namespace tolvik::devbackend
