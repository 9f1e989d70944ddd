#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tolvik {

// How an automation is started. `wait` and `at` are made by the backend only.
enum class TriggerType { cron, interval, event, direct, wait, at };

// The member's name.
QString triggerTypeWire(TriggerType type);
QString triggerTypeLabel(TriggerType type);
// An unknown text or none is `interval`.
TriggerType triggerTypeFromString(const std::optional<QString>& text);

// What issuing a new alert token answers. The token is shown to the user once
// and kept nowhere: never log, cache or persist it.
struct WebhookSecret
{
    QString token;
    QString url;
    qint64 version = 0;

    bool operator==(const WebhookSecret&) const = default;
};

// One automation: what starts it and what its runs do.
class AgentTrigger
{
public:
    // Throws RecordFormatError when a required value is missing or a value has
    // the wrong type; unreadable times of the backend-made types read as none.
    static AgentTrigger fromJson(const Json& json);
    // The 25 keys the card and editor read, in a fixed order.
    Json toJson() const;

    const QString& id() const { return _id; }
    const QString& userId() const { return _userId; }
    const QString& name() const { return _name; }
    const std::optional<QString>& description() const { return _description; }
    const QString& agentType() const { return _agentType; }
    const QString& promptTemplate() const { return _promptTemplate; }
    const Json& screenContext() const;
    TriggerType triggerType() const { return _triggerType; }
    const std::optional<QString>& cronExpression() const { return _cronExpression; }
    const std::optional<qint64>& intervalSeconds() const { return _intervalSeconds; }
    const std::optional<Instant>& dueAt() const { return _dueAt; }
    const std::optional<Instant>& expiresAt() const { return _expiresAt; }
    const std::optional<Instant>& consumedAt() const { return _consumedAt; }
    const QString& preferExecutor() const { return _preferExecutor; }
    const std::optional<QString>& owningTaskId() const { return _owningTaskId; }
    const std::optional<QString>& roomId() const { return _roomId; }
    const std::optional<QString>& agentActorId() const { return _agentActorId; }
    const QStringList& eventTypes() const { return _eventTypes; }
    // Null when none was sent.
    const Json& eventFilter() const;
    const std::optional<qint64>& queuePriority() const { return _queuePriority; }
    const std::optional<qint64>& maxCausationDepth() const { return _maxCausationDepth; }
    bool isActive() const { return _isActive; }
    const std::optional<Instant>& lastTriggeredAt() const { return _lastTriggeredAt; }
    qint64 runCount() const { return _runCount; }
    bool runThreads() const { return _runThreads; }
    const QStringList& toolGrants() const { return _toolGrants; }
    const std::optional<QString>& repo() const { return _repo; }
    bool allowsRequests() const { return _allowsRequests; }
    const std::optional<QString>& processDocumentId() const { return _processDocumentId; }
    // 0 while the automation has no alert token.
    qint64 webhookSecretVersion() const { return _webhookSecretVersion; }
    Instant createdAt() const { return _createdAt; }
    Instant updatedAt() const { return _updatedAt; }

    // Over id, name, active flag, run count, requests flag, process, token
    // version and update time only.
    bool operator==(const AgentTrigger& other) const;

private:
    QString _id;
    QString _userId;
    QString _name;
    std::optional<QString> _description;
    QString _agentType;
    QString _promptTemplate;
    std::shared_ptr<const Json> _screenContext;
    TriggerType _triggerType = TriggerType::interval;
    std::optional<QString> _cronExpression;
    std::optional<qint64> _intervalSeconds;
    std::optional<Instant> _dueAt;
    std::optional<Instant> _expiresAt;
    std::optional<Instant> _consumedAt;
    QString _preferExecutor;
    std::optional<QString> _owningTaskId;
    std::optional<QString> _roomId;
    std::optional<QString> _agentActorId;
    QStringList _eventTypes;
    std::shared_ptr<const Json> _eventFilter;
    std::optional<qint64> _queuePriority;
    std::optional<qint64> _maxCausationDepth;
    bool _isActive = true;
    std::optional<Instant> _lastTriggeredAt;
    qint64 _runCount = 0;
    bool _runThreads = false;
    QStringList _toolGrants;
    std::optional<QString> _repo;
    bool _allowsRequests = false;
    std::optional<QString> _processDocumentId;
    qint64 _webhookSecretVersion = 0;
    Instant _createdAt;
    Instant _updatedAt;
};

// What a new automation is made of. The backend gets "agent_type" "wendo",
// an empty event filter, priority 50 and causation depth 8 with every one.
struct NewAgentTrigger
{
    QString name;
    QString promptTemplate;
    QString triggerType; // the wire form of a TriggerType
    std::optional<QString> cronExpression;
    std::optional<qint64> intervalSeconds;
    QString preferExecutor = QStringLiteral("local");
    std::optional<QString> teamId;
    std::optional<QString> owningTaskId;
    std::optional<QString> roomId;
    QStringList eventTypes;
    bool runThreads = false;
    QStringList toolGrants;
    std::optional<QString> repo;
    bool allowsRequests = false;
    std::optional<QString> processDocumentId;
};

// The fields of an automation to change; only the given ones are sent.
struct AgentTriggerChanges
{
    std::optional<QString> name;
    std::optional<QString> promptTemplate;
    std::optional<QString> triggerType;
    std::optional<QString> cronExpression;
    std::optional<qint64> intervalSeconds;
    std::optional<QString> preferExecutor;
    std::optional<bool> isActive;
    std::optional<QStringList> eventTypes;
    std::optional<QStringList> toolGrants;
    std::optional<QString> repo;
    std::optional<bool> allowsRequests;
    // The empty text takes the automation off its process (sent as null).
    std::optional<QString> processDocumentId;
};

} // namespace tolvik
