#include "services/computers/terminal_sessions_api.h"

#include "models/common/record_json.h"
#include "services/backend/backend_api_exception.h"
#include "utils/async/async_errors.h"
#include "utils/async/cpu_pool.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>

#include <utility>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(terminalSessionsLog, "tolvik.computers.sessions")

namespace rj = record_json;

bool terminalSessionsIsTrue(const Json& value, std::string_view key)
{
    return JsonRead::boolean(value, key).value_or(false);
}

[[noreturn]] void terminalBadResponse(const char* message)
{
    throw BackendApiException(std::nullopt, QStringLiteral("bad_response"), QString::fromUtf8(message));
}

QByteArray terminalEncodeAttachment(Json fields, const QString& key, const QByteArray& bytes)
{
    fields[key.toStdString()] = bytes.toBase64().toStdString();
    return toJsonBytes(fields);
}

QList<TerminalRun> terminalRunsOf(const Json& answer)
{
    QList<TerminalRun> runs;
    if (!answer.is_array())
        return runs;
    for (const Json& item : answer) {
        std::optional<TerminalRun> run = TerminalRun::fromJson(item);
        if (run && run->isTerminal())
            runs.append(std::move(*run));
    }
    return runs;
}

const Json& terminalObjectOrEmpty(const Json& answer)
{
    static const Json kEmpty = Json::object();
    return answer.is_object() ? answer : kEmpty;
}

} // namespace

TerminalSessionsApi::TerminalSessionsApi(AccessTokenSource tokens)
    : _client(tokens)
    , _longClient(tokens, QStringLiteral("/api/v1"), kStartReceiveTimeoutMs)
{
}

QString TerminalSessionsApi::executionPath(const QString& executionId, const char* tail)
{
    return QStringLiteral("/executions/") + BackendJsonClient::pathPart(executionId) + QString::fromLatin1(tail);
}

QCoro::Task<std::vector<Json>> TerminalSessionsApi::computers(std::optional<QString> teamId) const
{
    Json query = Json::object();
    query["team_id"] = teamId ? Json(teamId->toStdString()) : Json();
    const Json answer = co_await _client.get(QStringLiteral("/computers"), std::move(query));
    // A list, or an object carrying it.
    co_return answer.is_array() ? JsonRead::objectList(answer) : JsonRead::objectList(answer, "computers");
}

QCoro::Task<TerminalStartResult> TerminalSessionsApi::start(bool chooseRepository, QString computerId,
                                                            std::optional<QString> teamId,
                                                            TerminalStartOptions options) const
{
    const QString path = QStringLiteral("/computers/") + BackendJsonClient::pathPart(computerId)
                         + QStringLiteral("/terminal-sessions");
    Json body = Json::object();
    if (options.taskId)
        body["owning_task_id"] = options.taskId->toStdString();
    if (teamId)
        body["team_id"] = teamId->toStdString();
    if (options.program)
        body["program"] = options.program->toStdString();
    if (options.resourceId) {
        body["resource_id"] = options.resourceId->toStdString();
        body["workspace_mode"] = "current_folder";
    } else if (chooseRepository) {
        body["choose_repository"] = true;
        body["workspace_mode"] = "current_folder";
    }
    const Json answer = co_await _longClient.post(path, std::move(body));
    const std::optional<QString> executionId = JsonRead::text(answer, "execution_id");
    if (!executionId || executionId->isEmpty())
        terminalBadResponse("The terminal started but its id did not come back.");
    TerminalStartResult result;
    result.executionId = *executionId;
    result.needsGithub = terminalSessionsIsTrue(answer, "needs_github");
    const std::optional<QString> note = JsonRead::text(answer, "note");
    if (note && !note->isEmpty())
        result.note = note;
    co_return result;
}

QCoro::Task<std::optional<TerminalRun>> TerminalSessionsApi::getRun(QString runId) const
{
    const QString path = QStringLiteral("/runs/") + BackendJsonClient::pathPart(runId);
    const Json answer = co_await _client.get(path);
    std::optional<TerminalRun> run = TerminalRun::fromJson(answer);
    if (run && !run->isTerminal())
        run.reset();
    co_return run;
}

QCoro::Task<TerminalRunList> TerminalSessionsApi::listTerminalRuns() const
{
    Json query{{"limit", kRunPage}, {"kind", "terminal"}};
    Json answer = co_await _client.get(QStringLiteral("/runs"), std::move(query));
    // Read and freed on the CPU pool: a long page costs the main thread only the list.
    auto reading = runOnPool([held = std::make_shared<Json>(std::move(answer))] {
        const Json page = std::move(*held);
        TerminalRunList list;
        // Counted before any element is dropped: a full page means there may be more.
        list.complete = !page.is_array() || page.size() < std::size_t(kRunPage);
        list.runs = terminalRunsOf(page);
        return list;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<QList<TerminalRun>> TerminalSessionsApi::listForTask(QString taskId) const
{
    Json query{{"limit", kRunPage}, {"owning_task_id", taskId.toStdString()}, {"kind", "terminal"}};
    Json answer = co_await _client.get(QStringLiteral("/runs"), std::move(query));
    auto reading = runOnPool([held = std::make_shared<Json>(std::move(answer))] {
        const Json page = std::move(*held);
        return terminalRunsOf(page);
    });
    co_return co_await std::move(reading);
}

QCoro::Task<void> TerminalSessionsApi::attachRun(QString runId, QString taskId) const
{
    const QString path = QStringLiteral("/runs/") + BackendJsonClient::pathPart(runId) + QStringLiteral("/attach");
    Json body{{"task_id", taskId.toStdString()}};
    co_await _client.post(path, std::move(body));
}

QCoro::Task<void> TerminalSessionsApi::detachRun(QString runId) const
{
    const QString path = QStringLiteral("/runs/") + BackendJsonClient::pathPart(runId) + QStringLiteral("/detach");
    co_await _client.post(path);
}

QCoro::Task<Json> TerminalSessionsApi::openThread(QString runId) const
{
    const QString path = QStringLiteral("/runs/") + BackendJsonClient::pathPart(runId) + QStringLiteral("/thread");
    const Json answer = co_await _client.post(path);
    const Json* thread = JsonRead::object(answer, "thread");
    if (!thread || !JsonRead::text(*thread, "id"))
        terminalBadResponse("Couldn't open that session's thread.");
    co_return *thread;
}

QCoro::Task<std::optional<TerminalExecution>> TerminalSessionsApi::control(QString executionId,
                                                                           const char* action) const
{
    const QString path = executionPath(executionId, action);
    const Json answer = co_await _client.post(path);
    co_return TerminalExecution::fromJson(answer);
}

QCoro::Task<std::optional<TerminalExecution>> TerminalSessionsApi::takeControl(QString executionId) const
{
    return control(std::move(executionId), "/control");
}

QCoro::Task<std::optional<TerminalExecution>> TerminalSessionsApi::releaseControl(QString executionId) const
{
    return control(std::move(executionId), "/release-control");
}

QCoro::Task<std::optional<TerminalExecution>> TerminalSessionsApi::pause(QString executionId) const
{
    return control(std::move(executionId), "/pause");
}

QCoro::Task<std::optional<TerminalExecution>> TerminalSessionsApi::resume(QString executionId) const
{
    return control(std::move(executionId), "/resume");
}

QCoro::Task<std::optional<TerminalExecution>> TerminalSessionsApi::cancel(QString executionId) const
{
    return control(std::move(executionId), "/cancel");
}

QCoro::Task<std::optional<TerminalLoopbackTicket>>
TerminalSessionsApi::loopback(QString executionId, std::optional<QString> deviceId, QString viewerId) const
{
    Json answer;
    try {
        const QString path = executionPath(executionId, "/loopback");
        Json body{{"viewer_id", viewerId.toStdString()}};
        if (deviceId)
            body["device_id"] = deviceId->toStdString();
        body["platform"] = kWirePlatform;
        answer = co_await _client.post(path, std::move(body));
    } catch (...) {
        // The fast path is an optimisation: any failure leaves the viewer on the relay.
        logCaughtFailure(terminalSessionsLog(), "asking for the loopback ticket", QtDebugMsg);
        co_return std::nullopt;
    }
    if (!answer.is_object() || JsonRead::boolean(answer, "available") == false)
        co_return std::nullopt;
    const std::optional<qint64> port = JsonRead::truncatedInteger(answer, "port");
    const std::optional<QString> ticket = JsonRead::text(answer, "ticket");
    if (!port || !ticket || ticket->isEmpty() || *port <= 0 || *port > 65535)
        co_return std::nullopt;
    co_return TerminalLoopbackTicket{terminalSessionsIsTrue(answer, "attach"), int(*port), *ticket};
}

QCoro::Task<TerminalAttachment> TerminalSessionsApi::attach(QString executionId, QByteArray bytes,
                                                            QString fileName) const
{
    const QString path = executionPath(executionId, "/attachments");
    if (bytes.size() > kMaxAttachmentBytes) {
        throw BackendApiException(413, QStringLiteral("too_large"), attachmentTooLarge(fileName));
    }
    Json fields{{"name", fileName.toStdString()}};
    // A copy: the terminal holding this client can close while a large file is encoded.
    const BackendJsonClient client = _longClient;
    auto encoding = attachmentJson(std::move(fields), QStringLiteral("content_base64"), std::move(bytes));
    QByteArray text = co_await std::move(encoding);
    const Json answer = co_await client.post(path, BackendRequestBody::jsonText(std::move(text)));
    const std::optional<QString> insertText = JsonRead::text(answer, "insert_text");
    if (!answer.is_object() || !insertText || insertText->isEmpty())
        terminalBadResponse("The file was sent but where it landed did not come back.");
    TerminalAttachment attachment;
    attachment.path = rj::textOr(answer, "path", QString());
    attachment.name = rj::textOr(answer, "name", fileName);
    attachment.insertText = *insertText;
    attachment.message = rj::optionalText(answer, "message");
    rj::optionalDecimal(answer, "size_bytes"); // strict, not kept
    co_return attachment;
}

QCoro::Task<TerminalFileBytes> TerminalSessionsApi::readFile(QString executionId, QString filePath) const
{
    const QString path = executionPath(executionId, "/file");
    Json query{{"path", filePath.toStdString()}, {"download", true}};
    const Json answer = co_await _client.get(path, std::move(query));
    const Json& object = terminalObjectOrEmpty(answer);
    TerminalFileBytes file;
    file.name = rj::optionalText(object, "name").value_or(terminalPathName(filePath));
    if (const std::optional<QString> content = rj::optionalText(object, "content_base64")) {
        auto decoded = QByteArray::fromBase64Encoding(content->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw RecordFormatError("content_base64 is not Base64");
        file.bytes = std::move(*decoded);
    }
    co_return file;
}

QCoro::Task<TerminalFileText> TerminalSessionsApi::readText(QString executionId, QString filePath) const
{
    const QString path = executionPath(executionId, "/file");
    Json query{{"path", filePath.toStdString()}};
    const Json answer = co_await _client.get(path, std::move(query));
    co_return TerminalFileText::fromJson(terminalObjectOrEmpty(answer), filePath);
}

QCoro::Task<TerminalFolder> TerminalSessionsApi::listFiles(QString executionId, std::optional<QString> folder) const
{
    const QString path = executionPath(executionId, "/files");
    Json query = Json::object();
    query["path"] = folder ? Json(folder->toStdString()) : Json();
    const Json answer = co_await _client.get(path, std::move(query));
    co_return TerminalFolder::fromJson(terminalObjectOrEmpty(answer));
}

QCoro::Task<TerminalDiff> TerminalSessionsApi::diff(QString executionId) const
{
    const QString path = executionPath(executionId, "/diff");
    const Json answer = co_await _client.get(path);
    co_return TerminalDiff::fromJson(terminalObjectOrEmpty(answer));
}

QCoro::Task<TerminalEvents> TerminalSessionsApi::events(QString executionId, qint64 afterSequence) const
{
    const QString path = executionPath(executionId, "/events");
    Json query{{"after_sequence", afterSequence}};
    const Json answer = co_await _client.get(path, std::move(query));
    TerminalEvents result;
    if (!answer.is_object())
        co_return result;
    if (const Json* execution = JsonRead::field(answer, "execution"))
        result.execution = TerminalExecution::fromJson(*execution);
    if (const Json* events = JsonRead::field(answer, "events"); events && events->is_array()) {
        for (const Json& item : *events) {
            if (std::optional<ExecutionEvent> event = ExecutionEvent::fromJson(item))
                result.events.append(std::move(*event));
        }
    }
    co_return result;
}

QCoro::Task<CloudComputer> TerminalSessionsApi::ensureRoomComputer(QString roomId) const
{
    const QString path = QStringLiteral("/rooms/") + BackendJsonClient::pathPart(roomId) + QStringLiteral("/computer");
    const Json answer = co_await _client.post(path, Json::object());
    if (!answer.is_object() || !JsonRead::text(answer, "computer_id"))
        terminalBadResponse("Couldn't reach this thread's computer.");
    co_return CloudComputer::fromJson(answer);
}

QCoro::Task<TerminalRoomComputer> TerminalSessionsApi::roomComputer(QString roomId) const
{
    const QString path = QStringLiteral("/rooms/") + BackendJsonClient::pathPart(roomId) + QStringLiteral("/computer");
    const Json answer = co_await _client.get(path);
    if (!answer.is_object())
        terminalBadResponse("Couldn't read this thread's computer.");
    TerminalRoomComputer result;
    if (const Json* computer = JsonRead::object(answer, "computer"); computer && JsonRead::text(*computer, "computer_id"))
        result.computer = CloudComputer::fromJson(*computer);
    const std::optional<QString> retryAt = JsonRead::text(answer, "retry_at");
    if (retryAt && !retryAt->isEmpty())
        result.retryAt = retryAt;
    co_return result;
}

QCoro::Task<QByteArray> attachmentJson(Json fields, QString key, QByteArray bytes)
{
    if (bytes.size() < kAttachmentPoolBytes)
        co_return terminalEncodeAttachment(std::move(fields), key, bytes);
    // Base64 of a large file (a third larger) and its JSON text would stall the interface.
    auto encoding = runOnPool([fields = std::move(fields), key, bytes = std::move(bytes)]() mutable {
        return terminalEncodeAttachment(std::move(fields), key, bytes);
    });
    co_return co_await std::move(encoding);
}

std::optional<TerminalCapacityRefusal> terminalCapacityRefusal(const std::exception_ptr& error)
{
    const BackendApiException* failure = failureAs<BackendApiException>(error);
    if (!failure)
        return std::nullopt;
    return TerminalCapacityRefusal::fromRefusal(failure->status(), failure->code(), failure->message(),
                                                failure->details());
}

std::optional<TerminalComputersBusy> computersBusy(const std::exception_ptr& error)
{
    const BackendApiException* failure = failureAs<BackendApiException>(error);
    if (!failure || failure->code() != QLatin1String("cloud_computers_busy"))
        return std::nullopt;
    TerminalComputersBusy busy;
    const std::optional<QString> retryAt = JsonRead::text(failure->details(), "retry_at");
    if (retryAt && !retryAt->isEmpty())
        busy.retryAt = retryAt;
    return busy;
}

std::vector<Json> startableOwnComputers(const std::vector<Json>& computers)
{
    std::vector<Json> startable;
    for (const Json& entry : computers) {
        const bool own = JsonRead::text(entry, "kind") == QStringLiteral("personal")
                         && JsonRead::text(entry, "location") != QStringLiteral("cloud")
                         && terminalSessionsIsTrue(entry, "can_use");
        const Json* capabilities = JsonRead::object(entry, "capabilities");
        const Json* terminal = capabilities ? JsonRead::object(*capabilities, "terminal") : nullptr;
        const bool ready = JsonRead::text(entry, "state") == QStringLiteral("online") && terminal
                           && terminalSessionsIsTrue(*terminal, "interactive");
        if (own && ready && terminalSessionsIsTrue(entry, "shell_enabled") && JsonRead::text(entry, "id"))
            startable.push_back(entry);
    }
    return startable;
}

} // namespace tolvik
