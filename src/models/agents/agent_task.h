#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

// Where a run executes.
enum class AgentExecutor { local, cloud };

// "local" or "cloud".
QString agentExecutorWire(AgentExecutor executor);
QString agentExecutorLabel(AgentExecutor executor);
// None for none; an unknown text is `cloud`.
std::optional<AgentExecutor> agentExecutorFromString(const std::optional<QString>& text);

// The state of a run; pending and running are active, the rest final.
enum class AgentTaskStatus { pending, running, completed, failed, cancelled };

QString agentTaskStatusWire(AgentTaskStatus status);
QString agentTaskStatusLabel(AgentTaskStatus status);
// An unknown text or none is `pending`.
AgentTaskStatus agentTaskStatusFromString(const std::optional<QString>& text);
bool isActiveAgentTaskStatus(AgentTaskStatus status);

// One run of an agent, started by an automation, a chat turn or a request.
// Its toJson form is also how runs are kept in the local cache: reading it
// back gives the same run.
class AgentTask
{
public:
    static constexpr qint64 kDefaultTimeoutSeconds = 120;

    // Throws RecordFormatError when a required value is missing or a value has
    // the wrong type.
    static AgentTask fromJson(const Json& json);
    // All 29 keys, times in the wire form, none as null.
    Json toJson() const;

    const QString& id() const { return _id; }
    const QString& userId() const { return _userId; }
    const QString& agentType() const { return _agentType; }
    const QString& prompt() const { return _prompt; }
    const Json& screenContext() const;
    AgentTaskStatus status() const { return _status; }
    bool isActive() const { return isActiveAgentTaskStatus(_status); }
    const std::optional<AgentExecutor>& executor() const { return _executor; }
    const std::optional<Instant>& claimedAt() const { return _claimedAt; }
    const std::optional<Instant>& heartbeatAt() const { return _heartbeatAt; }
    qint64 timeoutSeconds() const { return _timeoutSeconds; }
    const std::optional<QString>& resultText() const { return _resultText; }
    const Json& resultData() const;
    // A JSON array of objects, in call order.
    const Json& toolExecutions() const;
    const std::optional<QString>& errorMessage() const { return _errorMessage; }
    const std::optional<QString>& copilotSessionId() const { return _copilotSessionId; }
    const std::optional<QString>& owningTaskId() const { return _owningTaskId; }
    const std::optional<QString>& agentActorId() const { return _agentActorId; }
    const std::optional<QString>& roomId() const { return _roomId; }
    const std::optional<QString>& triggerMessageId() const { return _triggerMessageId; }
    const std::optional<QString>& responseMessageId() const { return _responseMessageId; }
    const std::optional<QString>& triggerLabel() const { return _triggerLabel; }
    const std::optional<QString>& triggerId() const { return _triggerId; }
    const std::optional<QString>& teamId() const { return _teamId; }
    Instant createdAt() const { return _createdAt; }
    const std::optional<Instant>& startedAt() const { return _startedAt; }
    const std::optional<Instant>& completedAt() const { return _completedAt; }
    const std::optional<QString>& kind() const { return _kind; }
    const std::optional<Instant>& dismissedAt() const { return _dismissedAt; }
    bool isRead() const { return _isRead; }

    // Over id, status, executor, result text, completion, dismissal and read
    // mark only: what a list shows changing.
    bool operator==(const AgentTask& other) const;

private:
    QString _id;
    QString _userId;
    QString _agentType;
    QString _prompt;
    std::shared_ptr<const Json> _screenContext;
    AgentTaskStatus _status = AgentTaskStatus::pending;
    std::optional<AgentExecutor> _executor;
    std::optional<Instant> _claimedAt;
    std::optional<Instant> _heartbeatAt;
    qint64 _timeoutSeconds = kDefaultTimeoutSeconds;
    std::optional<QString> _resultText;
    std::shared_ptr<const Json> _resultData;
    std::shared_ptr<const Json> _toolExecutions;
    std::optional<QString> _errorMessage;
    std::optional<QString> _copilotSessionId;
    std::optional<QString> _owningTaskId;
    std::optional<QString> _agentActorId;
    std::optional<QString> _roomId;
    std::optional<QString> _triggerMessageId;
    std::optional<QString> _responseMessageId;
    std::optional<QString> _triggerLabel;
    std::optional<QString> _triggerId;
    std::optional<QString> _teamId;
    Instant _createdAt;
    std::optional<Instant> _startedAt;
    std::optional<Instant> _completedAt;
    std::optional<QString> _kind;
    std::optional<Instant> _dismissedAt;
    bool _isRead = false;
};

} // namespace tolvik
