#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tolvik {

struct ChatMessage;

enum class AgentStepKind { thinking, text, toolResult, delegation, error };

// One step of an agent's run, as the reply's "agent" record lists it.
struct AgentStep
{
    AgentStepKind kind = AgentStepKind::thinking;
    std::optional<QString> status; // "ok", "error" or "running"
    QString label;
    std::optional<QString> result;
    std::optional<QString> summary;
    std::optional<qint64> start; // text spans: offsets into the reply's content
    std::optional<qint64> end;
    std::optional<QString> messageId;
    std::optional<QString> threadRoomId;

    bool operator==(const AgentStep&) const = default;
};

// A block the agent rendered (chart, prototype, card...), kept as sent.
struct AgentWidget
{
    QString kind;
    std::optional<QString> action;
    std::optional<Json> payload;
    bool truncated = false;
};

struct AgentUsage
{
    qint64 inputTokens = 0;
    qint64 cachedTokens = 0;
    qint64 outputTokens = 0;
    QString model;
    std::optional<double> costUsd;
    std::optional<qint64> latencyMs;
};

struct AgentTurnError
{
    QString code; // never empty
    QString message;
    std::optional<QString> requesterUserId;
};

enum class AgentTodoStatus { pending, inProgress, completed };

struct AgentTodo
{
    QString content;
    AgentTodoStatus status = AgentTodoStatus::pending;
    std::optional<QString> activeForm;
};

struct AgentTurnProgress
{
    QString headline; // never empty
    qint64 done = 0;
    qint64 failed = 0;
    Instant startedAt;
};

// What an agent reply shows besides its prose: the "agent" record (version 1)
// of the message's AI context. Tolerant: wrong-typed values read as missing
// and bad list entries are skipped; only another version is refused whole.
struct AgentPresentation
{
    std::optional<QString> runId;
    QList<AgentStep> steps;
    QList<AgentWidget> widgets;
    std::optional<AgentUsage> usage;
    std::optional<AgentTurnError> error;
    // Counts of records left out, in the record's order; none when none was kept.
    std::optional<QList<std::pair<QString, qint64>>> omitted;
    QList<AgentTodo> todos;
    std::optional<AgentTurnProgress> progress;

    static std::optional<AgentPresentation> fromAiContext(const Json* aiContext);
    // No steps, to-do items or widgets, and no usage, error or omitted counts.
    bool isEmpty() const;
    // "1 step and 2 tool results not shown"; none without counts to name.
    std::optional<QString> omittedNote() const;
};

// The item in progress as the user reads it (its active form, else its content).
std::optional<QString> agentTodoWorkingLabel(const QList<AgentTodo>& todos);
qsizetype agentTodoDoneCount(const QList<AgentTodo>& todos);

// The message's presentation; none when absent or empty.
std::optional<AgentPresentation> agentPresentationOf(const ChatMessage& message);
std::optional<AgentTurnError> agentTurnErrorOf(const ChatMessage& message);
// The progress of the message's record, even when the record holds nothing
// else: a long turn shows its headline before its first step.
std::optional<AgentTurnProgress> agentProgressOf(const ChatMessage& message);
// The to-do items of the message's record alone, without reading its steps.
QList<AgentTodo> agentTodosOf(const ChatMessage& message);

} // namespace tolvik
