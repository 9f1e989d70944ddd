#pragma once

#include "core/chat/record_identity.h"
#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

enum class UIMessageType { text, choiceSelection, planProposal, taskBreakdown, capabilityGrid };

QString uiMessageTypeName(UIMessageType type);

// One step of a proposed plan (also a message's workflow steps). Compared by
// identity, like the content that holds it.
class PlanStep
{
public:
    PlanStep(QString title, QString duration, QString priority, QString description, QString status);

    // Empty texts take the defaults: priority "Medium", status "pending".
    static PlanStep fromJson(const Json& json);
    // "title", "duration", "priority", "description", "status".
    Json toJson() const;

    const QString& title() const { return _title; }
    const QString& duration() const { return _duration; }
    const QString& priority() const { return _priority; }
    const QString& description() const { return _description; }
    const QString& status() const { return _status; }

    bool operator==(const PlanStep&) const = default;

private:
    RecordIdentity _identity;
    QString _title;
    QString _duration;
    QString _priority;
    QString _description;
    QString _status;
};

struct PlanProposal
{
    QString title;
    QString timeline;
    QList<PlanStep> steps;

    static PlanProposal fromJson(const Json& json);
    // "title", "timeline", "steps".
    Json toJson() const;
};

// Structured content of an AI reply: choices to pick from or a proposed plan.
class AIMessageContent
{
public:
    AIMessageContent(UIMessageType type, QString text, std::optional<QStringList> choices = std::nullopt,
                     std::optional<QString> inputKey = std::nullopt, std::optional<PlanProposal> plan = std::nullopt);

    static AIMessageContent fromJson(const Json& json);
    // "type" and "text" always; "choices", "inputKey", "plan" when set.
    Json toJson() const;

    UIMessageType type() const { return _type; }
    const QString& text() const { return _text; }
    const std::optional<QStringList>& choices() const { return _choices; }
    const std::optional<QString>& inputKey() const { return _inputKey; }
    const std::optional<PlanProposal>& plan() const { return _plan; }

    bool operator==(const AIMessageContent& other) const { return _identity == other._identity; }

private:
    RecordIdentity _identity;
    UIMessageType _type;
    QString _text;
    std::optional<QStringList> _choices;
    std::optional<QString> _inputKey;
    std::optional<PlanProposal> _plan;
};

} // namespace tolvik
