#include "models/computers/terminal_run.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace {

Json terminalRunText(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json();
}

} // namespace

std::optional<TerminalExecution> TerminalExecution::fromJson(const Json& value)
{
    const std::optional<QString> id = JsonRead::text(value, "id");
    if (!value.is_object() || !id)
        return std::nullopt;
    TerminalExecution execution;
    execution.id = *id;
    execution.executionRunId = JsonRead::text(value, "execution_run_id").value_or(QString());
    execution.kind = JsonRead::text(value, "kind").value_or(QString());
    execution.status = JsonRead::text(value, "status").value_or(QStringLiteral("queued"));
    execution.attempt = JsonRead::integer(value, "attempt").value_or(0);
    execution.title = JsonRead::text(value, "title");
    if (const Json* provenance = JsonRead::object(value, "provenance")) {
        execution.location = JsonRead::text(*provenance, "location");
        execution.native = JsonRead::boolean(*provenance, "native").value_or(false);
    }
    execution.computerId = JsonRead::text(value, "computer_id");
    return execution;
}

Json TerminalExecution::toJson() const
{
    return Json{{"id", id.toStdString()},
                {"execution_run_id", executionRunId.toStdString()},
                {"kind", kind.toStdString()},
                {"status", status.toStdString()},
                {"attempt", attempt},
                {"provenance", Json{{"location", terminalRunText(location)}, {"native", native}}},
                {"title", terminalRunText(title)},
                {"computer_id", terminalRunText(computerId)}};
}

std::optional<TerminalRun> TerminalRun::fromJson(const Json& value)
{
    const std::optional<QString> id = JsonRead::text(value, "id");
    if (!value.is_object() || !id)
        return std::nullopt;
    TerminalRun run;
    run.id = *id;
    run.owningTaskId = JsonRead::text(value, "owning_task_id");
    for (const Json& item : JsonRead::objectList(value, "executions")) {
        if (std::optional<TerminalExecution> execution = TerminalExecution::fromJson(item))
            run.executions.append(std::move(*execution));
    }
    return run;
}

Json TerminalRun::toJson() const
{
    Json executionsJson = Json::array();
    for (const TerminalExecution& execution : executions)
        executionsJson.push_back(execution.toJson());
    return Json{{"id", id.toStdString()}, {"owning_task_id", terminalRunText(owningTaskId)},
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

} // namespace tolvik
