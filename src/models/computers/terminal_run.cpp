#include "models/computers/terminal_run.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

namespace rj = record_json;

// Lenient: any other type, or an empty text, is absent.
std::optional<QString> terminalLenientText(const Json& object, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(object, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

qint64 terminalLenientNumber(const Json& object, std::string_view key)
{
    return JsonRead::truncatedInteger(object, key).value_or(0);
}

// A required key: a non-empty text, else no record.
std::optional<QString> terminalRequiredId(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    std::optional<QString> id = JsonRead::text(value, "id");
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

// A strict text, then read leniently as a time.
std::optional<Instant> terminalTime(const Json& object, std::string_view key)
{
    const std::optional<QString> text = rj::optionalText(object, key);
    return text ? parseIsoLenient(*text) : std::nullopt;
}

Json terminalPortJson(const ListeningPort& port)
{
    return Json{{"port", port.port}, {"address", rj::textOrNull(port.address)}, {"process", rj::textOrNull(port.process)}};
}

} // namespace

std::optional<TerminalWorkspace> TerminalWorkspace::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    TerminalWorkspace workspace;
    workspace.branch = rj::optionalText(value, "branch");
    workspace.head = rj::optionalText(value, "head");
    workspace.repository = rj::optionalText(value, "repository");
    workspace.changedFiles = terminalLenientNumber(value, "changed_files");
    workspace.added = terminalLenientNumber(value, "added");
    workspace.removed = terminalLenientNumber(value, "removed");
    if (const Json* ports = JsonRead::field(value, "ports"); ports && ports->is_array()) {
        for (const Json& item : *ports) {
            if (!item.is_object() || !JsonRead::number(item, "port"))
                continue;
            workspace.ports.append(ListeningPort{JsonRead::truncatedInteger(item, "port").value_or(0),
                                                 rj::optionalText(item, "address"), rj::optionalText(item, "process")});
        }
    }
    if (const Json* pr = JsonRead::object(value, "pull_request"); pr && JsonRead::number(*pr, "number")) {
        workspace.pullRequest = SessionPullRequest{JsonRead::truncatedInteger(*pr, "number").value_or(0),
                                                   rj::optionalText(*pr, "title"), rj::optionalText(*pr, "url")};
    }
    workspace.title = terminalLenientText(value, "title");
    return workspace;
}

Json TerminalWorkspace::toJson() const
{
    Json portsJson = Json::array();
    for (const ListeningPort& port : ports)
        portsJson.push_back(terminalPortJson(port));
    Json json{{"branch", rj::textOrNull(branch)}, {"head", rj::textOrNull(head)},
              {"repository", rj::textOrNull(repository)}, {"changed_files", changedFiles},
              {"added", added}, {"removed", removed}, {"ports", std::move(portsJson)}};
    if (pullRequest) {
        json["pull_request"] = Json{{"number", pullRequest->number}, {"title", rj::textOrNull(pullRequest->title)},
                                    {"url", rj::textOrNull(pullRequest->url)}};
    }
    if (title)
        json["title"] = title->toStdString();
    return json;
}

QString TerminalWorkspace::revision() const
{
    return (head ? *head : QStringLiteral("null")) + QLatin1Char(':') + QString::number(changedFiles)
           + QLatin1Char(':') + QString::number(added) + QLatin1Char(':') + QString::number(removed);
}

TerminalWorkspace TerminalWorkspace::withPullRequest(std::optional<SessionPullRequest> pr) const
{
    TerminalWorkspace copy = *this;
    copy.pullRequest = std::move(pr);
    return copy;
}

std::optional<TerminalExecution> TerminalExecution::fromJson(const Json& value)
{
    const std::optional<QString> id = terminalRequiredId(value);
    if (!id)
        return std::nullopt;
    TerminalExecution execution;
    execution.id = *id;
    execution.executionRunId = rj::textOr(value, "execution_run_id", QString());
    execution.kind = rj::textOr(value, "kind", QString());
    execution.status = rj::textOr(value, "status", QStringLiteral("queued"));
    execution.attempt = rj::optionalWholeNumber(value, "attempt").value_or(0);
    execution.controllerUserId = rj::optionalText(value, "controller_user_id");
    execution.controllerViewerId = rj::optionalText(value, "controller_viewer_id");
    execution.controllerDeviceId = rj::optionalText(value, "controller_device_id");
    execution.controllerPlatform = rj::optionalText(value, "controller_platform");
    if (const Json* provenance = JsonRead::object(value, "provenance")) {
        execution.location = terminalLenientText(*provenance, "location");
        execution.native = rj::trueOnly(*provenance, "native");
    }
    execution.title = terminalLenientText(value, "title");
    execution.computerId = rj::optionalText(value, "computer_id");
    if (const Json* error = JsonRead::object(value, "error"))
        execution.reason = terminalLenientText(*error, "reason");
    if (const Json* workspace = JsonRead::field(value, "workspace"))
        execution.workspace = TerminalWorkspace::fromJson(*workspace);
    return execution;
}

Json TerminalExecution::toJson() const
{
    Json json{{"id", id.toStdString()},
              {"execution_run_id", executionRunId.toStdString()},
              {"kind", kind.toStdString()},
              {"status", status.toStdString()},
              {"attempt", attempt},
              {"controller_user_id", rj::textOrNull(controllerUserId)},
              {"controller_viewer_id", rj::textOrNull(controllerViewerId)},
              {"controller_device_id", rj::textOrNull(controllerDeviceId)},
              {"controller_platform", rj::textOrNull(controllerPlatform)},
              {"provenance", Json{{"location", rj::textOrNull(location)}, {"native", native}}},
              {"title", rj::textOrNull(title)},
              {"computer_id", rj::textOrNull(computerId)}};
    if (reason)
        json["error"] = Json{{"reason", reason->toStdString()}};
    if (workspace)
        json["workspace"] = workspace->toJson();
    return json;
}

bool TerminalExecution::finished() const
{
    return status == QLatin1String("completed") || status == QLatin1String("failed")
           || status == QLatin1String("cancelled");
}

TerminalExecution TerminalExecution::withChange(const Json& data) const
{
    TerminalExecution next = *this;
    if (std::optional<QString> status = rj::optionalText(data, "status"))
        next.status = *status;
    if (std::optional<qint64> attempt = rj::optionalWholeNumber(data, "attempt"))
        next.attempt = *attempt;
    next.controllerUserId = rj::optionalText(data, "controller_user_id");
    next.controllerViewerId = rj::optionalText(data, "controller_viewer_id");
    next.controllerDeviceId = rj::optionalText(data, "controller_device_id");
    next.controllerPlatform = rj::optionalText(data, "controller_platform");
    return next;
}

TerminalExecution TerminalExecution::withWorkspace(const TerminalWorkspace& incoming) const
{
    TerminalExecution next = *this;
    if (incoming.title)
        next.title = incoming.title;
    // The pull request belongs to a head: a moved head drops it, whatever the report carries.
    std::optional<SessionPullRequest> pr;
    if (workspace && workspace->head == incoming.head)
        pr = workspace->pullRequest;
    next.workspace = incoming.withPullRequest(std::move(pr));
    return next;
}

std::optional<TerminalRun> TerminalRun::fromJson(const Json& value)
{
    const std::optional<QString> id = terminalRequiredId(value);
    if (!id)
        return std::nullopt;
    TerminalRun run;
    run.id = *id;
    run.owningTaskId = rj::optionalText(value, "owning_task_id");
    if (const Json* executions = JsonRead::field(value, "executions"); executions && executions->is_array()) {
        for (const Json& item : *executions) {
            if (std::optional<TerminalExecution> execution = TerminalExecution::fromJson(item))
                run.executions.append(std::move(*execution));
        }
    }
    run.createdAt = terminalTime(value, "created_at");
    if (const Json* requests = JsonRead::field(value, "open_requests");
        requests && requests->is_array() && !requests->empty() && requests->front().is_object()) {
        run.prompt = rj::optionalText(requests->front(), "prompt");
    }
    return run;
}

Json TerminalRun::toJson() const
{
    Json executionsJson = Json::array();
    for (const TerminalExecution& execution : executions)
        executionsJson.push_back(execution.toJson());
    return Json{{"id", id.toStdString()},
                {"owning_task_id", rj::textOrNull(owningTaskId)},
                {"created_at", createdAt ? Json(formatWireTime(*createdAt).toStdString()) : Json()},
                {"executions", std::move(executionsJson)}};
}

std::optional<TerminalExecution> TerminalRun::latest() const
{
    const TerminalExecution* best = nullptr;
    for (const TerminalExecution& execution : executions) {
        if (!best || execution.attempt > best->attempt)
            best = &execution;
    }
    return best ? std::optional<TerminalExecution>(*best) : std::nullopt;
}

QString TerminalRun::label() const
{
    const TerminalExecution* titled = nullptr;
    for (const TerminalExecution& execution : executions) {
        if (execution.title && (!titled || execution.attempt > titled->attempt))
            titled = &execution;
    }
    if (titled)
        return *titled->title;
    const std::optional<TerminalExecution> last = latest();
    if (last && last->native && last->location)
        return *last->location;
    return QStringLiteral("Terminal");
}

bool TerminalRun::isTerminal() const
{
    for (const TerminalExecution& execution : executions) {
        if (execution.kind == QLatin1String("terminal"))
            return true;
    }
    return false;
}

TerminalRun TerminalRun::withExecution(const TerminalExecution& execution) const
{
    TerminalRun next = *this;
    for (TerminalExecution& known : next.executions) {
        if (known.id == execution.id)
            known = execution;
    }
    return next;
}

std::optional<QString> executionStatusLabel(const TerminalExecution& execution,
                                            const std::optional<QString>& viewingUserId)
{
    const QString& status = execution.status;
    if (status == QLatin1String("queued") || status == QLatin1String("connecting"))
        return QStringLiteral("Queued");
    if (status == QLatin1String("running") || status == QLatin1String("stopping"))
        return QStringLiteral("Working");
    if (status == QLatin1String("needs_input"))
        return QStringLiteral("Needs you");
    if (status == QLatin1String("paused"))
        return QStringLiteral("Paused");
    if (status == QLatin1String("user_controlling")) {
        return execution.controllerUserId == viewingUserId ? QStringLiteral("You're in control")
                                                           : QStringLiteral("Someone else is in control");
    }
    if (status == QLatin1String("disconnected"))
        return QStringLiteral("Not responding");
    if (status == QLatin1String("completed"))
        return QStringLiteral("Done");
    if (status == QLatin1String("failed"))
        return QStringLiteral("Failed");
    if (status == QLatin1String("cancelled"))
        return QStringLiteral("Stopped");
    return std::nullopt;
}

QString controllerDeviceLabel(const std::optional<QString>& platform)
{
    static const struct
    {
        const char* platform;
        const char* label;
    } kLabels[] = {{"ios", "your iPhone"},         {"android", "your Android phone"},
                   {"macos", "your Mac"},          {"windows", "your Windows PC"},
                   {"linux", "your Linux computer"}, {"web", "a browser"}};
    if (platform) {
        for (const auto& entry : kLabels) {
            if (*platform == QLatin1String(entry.platform))
                return QString::fromLatin1(entry.label);
        }
    }
    return QStringLiteral("another device");
}

} // namespace tolvik
