#include "models/agent_turns/agent_presentation.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

std::optional<QString> presentationNonEmptyText(const Json& map, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(map, key);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<AgentStep> presentationStepFrom(const Json& entry)
{
    const std::optional<QString> kind = JsonRead::text(entry, "kind");
    AgentStep step;
    if (kind == QLatin1String("text")) {
        const std::optional<qint64> start = JsonRead::integer(entry, "start");
        const std::optional<qint64> end = JsonRead::integer(entry, "end");
        if (!start || !end || *start < 0 || *start >= *end)
            return std::nullopt;
        step.kind = AgentStepKind::text;
        step.start = start;
        step.end = end;
        return step;
    }
    const std::optional<QString> error = presentationNonEmptyText(entry, "error");
    std::optional<QString> status = JsonRead::text(entry, "status");
    if (status != QLatin1String("ok") && status != QLatin1String("error") && status != QLatin1String("running"))
        status = error ? std::optional<QString>(QStringLiteral("error")) : std::nullopt;
    step.status = status;
    const std::optional<QString> name = presentationNonEmptyText(entry, "name");
    if (kind == QLatin1String("delegation")) {
        step.kind = AgentStepKind::delegation;
        step.label = name.value_or(QStringLiteral("agent"));
        if (const std::optional<QString> task = presentationNonEmptyText(entry, "task"))
            step.label += QStringLiteral(" · ") + *task;
        step.result = presentationNonEmptyText(entry, "result");
        step.messageId = presentationNonEmptyText(entry, "message_id");
        step.threadRoomId = presentationNonEmptyText(entry, "thread_room_id");
        return step;
    }
    if (kind == QLatin1String("tool") || name) {
        step.kind = (JsonRead::text(entry, "status") == QLatin1String("error") || error) ? AgentStepKind::error
                                                                                         : AgentStepKind::toolResult;
        step.label = presentationNonEmptyText(entry, "label").value_or(name.value_or(QStringLiteral("tool")));
        step.result = error ? error : presentationNonEmptyText(entry, "result");
        step.summary = presentationNonEmptyText(entry, "summary");
        return step;
    }
    const std::optional<QString> text = presentationNonEmptyText(entry, "text");
    if (!text)
        return std::nullopt;
    step.kind = AgentStepKind::thinking;
    step.label = *text;
    return step;
}

std::optional<AgentUsage> presentationUsageFrom(const Json* map)
{
    if (!map)
        return std::nullopt;
    const auto input = JsonRead::integer(*map, "input_tokens");
    const auto output = JsonRead::integer(*map, "output_tokens");
    const auto total = JsonRead::integer(*map, "total_tokens");
    if (!input || !output || !total)
        return std::nullopt;
    AgentUsage usage;
    usage.inputTokens = *input;
    usage.outputTokens = *output;
    usage.cachedTokens = JsonRead::integer(*map, "cached_tokens").value_or(0);
    usage.costUsd = JsonRead::number(*map, "cost_usd");
    // A year at most: rounding a larger double to an integer has no defined result.
    if (const std::optional<double> latency = JsonRead::clampedNumber(*map, "latency_ms", 0, 365.0 * 86400 * 1000))
        usage.latencyMs = qint64(std::llround(*latency));
    usage.model = JsonRead::text(*map, "model").value_or(QString());
    return usage;
}

std::optional<AgentTurnError> presentationErrorFrom(const Json* map)
{
    if (!map)
        return std::nullopt;
    const QString message = JsonRead::text(*map, "message").value_or(QString());
    const QString code = JsonRead::text(*map, "code").value_or(QString());
    if (message.isEmpty() && code.isEmpty())
        return std::nullopt;
    return AgentTurnError{code.isEmpty() ? QStringLiteral("agent_error") : code, message,
                          presentationNonEmptyText(*map, "requester_user_id")};
}

qint64 presentationCount(const Json& map, std::string_view key)
{
    return JsonRead::count(map, key).value_or(0);
}

std::optional<AgentTurnProgress> presentationProgressFrom(const Json* map)
{
    if (!map)
        return std::nullopt;
    const std::optional<QString> startedText = JsonRead::text(*map, "started_at");
    const std::optional<Instant> started = startedText ? parseIsoLenient(*startedText) : std::nullopt;
    if (!started)
        return std::nullopt;
    QString headline = JsonRead::text(*map, "headline").value_or(QString()).trimmed();
    if (headline.isEmpty()) {
        const QString line = JsonRead::text(*map, "line").value_or(QString());
        headline = line.section(QStringLiteral(" · "), 0, 0).trimmed();
    }
    if (headline.isEmpty())
        headline = QStringLiteral("Working");
    return AgentTurnProgress{headline, presentationCount(*map, "done"), presentationCount(*map, "failed"), *started};
}

QList<AgentTodo> presentationTodosFrom(const Json& record)
{
    QList<AgentTodo> todos;
    for (const Json& entry : JsonRead::objectList(record, "todos")) {
        const std::optional<QString> content = presentationNonEmptyText(entry, "content");
        const std::optional<QString> status = JsonRead::text(entry, "status");
        if (!content || !status)
            continue;
        AgentTodo todo{*content, AgentTodoStatus::pending, presentationNonEmptyText(entry, "active_form")};
        if (*status == QLatin1String("in_progress"))
            todo.status = AgentTodoStatus::inProgress;
        else if (*status == QLatin1String("completed"))
            todo.status = AgentTodoStatus::completed;
        else if (*status != QLatin1String("pending"))
            continue;
        todos.append(todo);
    }
    return todos;
}

// The record of version 1 (or without a version); none otherwise.
const Json* presentationRecordOf(const Json* aiContext)
{
    if (!aiContext)
        return nullptr;
    const Json* record = JsonRead::object(*aiContext, "agent");
    if (!record)
        return nullptr;
    if (const Json* version = JsonRead::field(*record, "v")) {
        const std::optional<double> v = JsonRead::number(*version);
        if (!v || *v != 1)
            return nullptr;
    }
    return record;
}

} // namespace

std::optional<AgentPresentation> AgentPresentation::fromAiContext(const Json* aiContext)
{
    if (!aiContext)
        return std::nullopt;
    const Json* record = JsonRead::object(*aiContext, "agent");
    if (!record)
        return std::nullopt;
    if (const Json* version = JsonRead::field(*record, "v")) {
        const std::optional<double> v = JsonRead::number(*version);
        if (!v || *v != 1)
            return std::nullopt;
    }
    AgentPresentation p;
    p.runId = presentationNonEmptyText(*record, "run_id");
    for (const Json& entry : JsonRead::objectList(*record, "steps")) {
        if (std::optional<AgentStep> step = presentationStepFrom(entry))
            p.steps.append(*step);
    }
    for (const Json& entry : JsonRead::objectList(*record, "widgets")) {
        const std::optional<QString> kind = presentationNonEmptyText(entry, "kind");
        if (!kind)
            continue;
        AgentWidget widget{*kind, presentationNonEmptyText(entry, "action"), std::nullopt,
                           JsonRead::boolean(entry, "truncated").value_or(false)};
        if (const auto it = entry.find("payload"); it != entry.end())
            widget.payload = *it;
        p.widgets.append(widget);
    }
    p.usage = presentationUsageFrom(JsonRead::object(*record, "usage"));
    p.error = presentationErrorFrom(JsonRead::object(*record, "error"));
    if (const Json* omitted = JsonRead::object(*record, "omitted")) {
        QList<std::pair<QString, qint64>> kept;
        for (auto it = omitted->begin(); it != omitted->end(); ++it) {
            const std::optional<qint64> count = JsonRead::integer(it.value());
            if (count && *count > 0)
                kept.append({QString::fromStdString(it.key()), *count});
        }
        if (!kept.isEmpty())
            p.omitted = kept;
    }
    p.todos = presentationTodosFrom(*record);
    p.progress = presentationProgressFrom(JsonRead::object(*record, "progress"));
    return p;
}

bool AgentPresentation::isEmpty() const
{
    return steps.isEmpty() && todos.isEmpty() && widgets.isEmpty() && !usage && !error && !omitted;
}

std::optional<QString> AgentPresentation::omittedNote() const
{
    if (!omitted)
        return std::nullopt;
    static const char* const known[] = {"steps", "tool_results", "widgets", "usage"};
    static const char* const singular[] = {"step", "tool result", "block", "usage record"};
    static const char* const plural[] = {"steps", "tool results", "blocks", "usage records"};
    QStringList parts;
    for (int i = 0; i < 4; ++i) {
        for (const auto& [name, count] : *omitted) {
            if (name == QLatin1String(known[i]))
                parts.append(QString::number(count) + u' ' + QLatin1String(count == 1 ? singular[i] : plural[i]));
        }
    }
    for (const auto& [name, count] : *omitted) {
        bool isKnown = name == QLatin1String("suggestions");
        for (const char* k : known)
            isKnown = isKnown || name == QLatin1String(k);
        if (!isKnown)
            parts.append(QString::number(count) + u' ' + name);
    }
    if (parts.isEmpty())
        return std::nullopt;
    QString note = parts.last();
    if (parts.size() > 1)
        note = QStringList(parts.mid(0, parts.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") + note;
    return note + QStringLiteral(" not shown");
}

std::optional<QString> agentTodoWorkingLabel(const QList<AgentTodo>& todos)
{
    for (const AgentTodo& todo : todos) {
        if (todo.status == AgentTodoStatus::inProgress)
            return todo.activeForm.value_or(todo.content);
    }
    return std::nullopt;
}

qsizetype agentTodoDoneCount(const QList<AgentTodo>& todos)
{
    return std::count_if(todos.begin(), todos.end(),
                         [](const AgentTodo& todo) { return todo.status == AgentTodoStatus::completed; });
}

std::optional<AgentPresentation> agentPresentationOf(const ChatMessage& message)
{
    std::optional<AgentPresentation> p =
        AgentPresentation::fromAiContext(message.aiContext ? &*message.aiContext : nullptr);
    if (!p || p->isEmpty())
        return std::nullopt;
    return p;
}

std::optional<AgentTurnError> agentTurnErrorOf(const ChatMessage& message)
{
    const std::optional<AgentPresentation> p = agentPresentationOf(message);
    return p ? p->error : std::nullopt;
}

std::optional<AgentTurnProgress> agentProgressOf(const ChatMessage& message)
{
    const Json* record = presentationRecordOf(message.aiContext ? &*message.aiContext : nullptr);
    return record ? presentationProgressFrom(JsonRead::object(*record, "progress")) : std::nullopt;
}

QList<AgentTodo> agentTodosOf(const ChatMessage& message)
{
    const Json* record = presentationRecordOf(message.aiContext ? &*message.aiContext : nullptr);
    return record ? presentationTodosFrom(*record) : QList<AgentTodo>();
}

} // namespace tolvik
