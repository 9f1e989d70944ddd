#include "models/chat/agents/ai_message_content.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <array>

namespace tolvik {
namespace {

constexpr std::array<const char*, 5> kUiMessageTypeNames = {"text", "choiceSelection", "planProposal",
                                                            "taskBreakdown", "capabilityGrid"};

QString aiContentText(const Json& json, std::string_view key, const QString& fallback = QString())
{
    return readString(json, {key}).value_or(fallback);
}

} // namespace

QString uiMessageTypeName(UIMessageType type)
{
    return QLatin1String(kUiMessageTypeNames[size_t(type)]);
}

PlanStep::PlanStep(QString title, QString duration, QString priority, QString description, QString status)
    : _title(std::move(title))
    , _duration(std::move(duration))
    , _priority(std::move(priority))
    , _description(std::move(description))
    , _status(std::move(status))
{
}

PlanStep PlanStep::fromJson(const Json& json)
{
    return PlanStep(aiContentText(json, "title"), aiContentText(json, "duration"),
                    aiContentText(json, "priority", QStringLiteral("Medium")), aiContentText(json, "description"),
                    aiContentText(json, "status", QStringLiteral("pending")));
}

Json PlanStep::toJson() const
{
    Json json = Json::object();
    json["title"] = _title;
    json["duration"] = _duration;
    json["priority"] = _priority;
    json["description"] = _description;
    json["status"] = _status;
    return json;
}

PlanProposal PlanProposal::fromJson(const Json& json)
{
    PlanProposal plan;
    plan.title = aiContentText(json, "title");
    plan.timeline = aiContentText(json, "timeline");
    if (const Json* steps = JsonRead::field(json, "steps")) {
        if (const auto maps = readMaps(*steps)) {
            for (const Json& step : *maps)
                plan.steps.append(PlanStep::fromJson(step));
        }
    }
    return plan;
}

Json PlanProposal::toJson() const
{
    Json json = Json::object();
    json["title"] = title;
    json["timeline"] = timeline;
    Json stepList = Json::array();
    for (const PlanStep& step : steps)
        stepList.push_back(step.toJson());
    json["steps"] = std::move(stepList);
    return json;
}

AIMessageContent::AIMessageContent(UIMessageType type, QString text, std::optional<QStringList> choices,
                                   std::optional<QString> inputKey, std::optional<PlanProposal> plan)
    : _type(type)
    , _text(std::move(text))
    , _choices(std::move(choices))
    , _inputKey(std::move(inputKey))
    , _plan(std::move(plan))
{
}

AIMessageContent AIMessageContent::fromJson(const Json& json)
{
    UIMessageType type = UIMessageType::text;
    if (const auto name = JsonRead::text(json, "type")) {
        for (size_t i = 0; i < kUiMessageTypeNames.size(); ++i) {
            if (*name == QLatin1String(kUiMessageTypeNames[i]))
                type = UIMessageType(i);
        }
    }
    std::optional<QStringList> choices;
    if (const Json* raw = JsonRead::field(json, "choices"))
        choices = readStrings(*raw);
    std::optional<PlanProposal> plan;
    if (const Json* object = JsonRead::object(json, "plan"))
        plan = PlanProposal::fromJson(*object);
    return AIMessageContent(type, aiContentText(json, "text"), std::move(choices), readString(json, {"inputKey"}),
                            std::move(plan));
}

Json AIMessageContent::toJson() const
{
    Json json = Json::object();
    json["type"] = uiMessageTypeName(_type);
    json["text"] = _text;
    if (_choices) {
        Json list = Json::array();
        for (const QString& choice : *_choices)
            list.push_back(choice);
        json["choices"] = std::move(list);
    }
    if (_inputKey)
        json["inputKey"] = *_inputKey;
    if (_plan)
        json["plan"] = _plan->toJson();
    return json;
}

} // namespace tolvik
