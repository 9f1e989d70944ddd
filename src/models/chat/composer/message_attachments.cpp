#include "models/chat/composer/message_attachments.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QRegularExpression>

namespace tolvik {
namespace {

qint64 mentionOffset(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return 0;
    const auto offset = JsonRead::truncatedInteger(*value);
    if (!offset)
        throw ChatFormatError("mention " + std::string(key) + " is not a number");
    return *offset;
}

} // namespace

MessageMention::MessageMention(QString userId, QString username, qint64 start, qint64 end)
    : _userId(std::move(userId))
    , _username(std::move(username))
    , _start(start)
    , _end(end)
{
}

MessageMention MessageMention::fromJson(const Json& json)
{
    return MessageMention(readActorId(json).value_or(QString()),
                          readString(json, {"username", "display_name", "name"}).value_or(QString()),
                          mentionOffset(json, "start"), mentionOffset(json, "end"));
}

Json MessageMention::toJson() const
{
    Json json = Json::object();
    json["user_id"] = _userId;
    json["username"] = _username;
    json["start"] = _start;
    json["end"] = _end;
    return json;
}

bool ChatMessageAction::isOpenRoute(const QString& route)
{
    // Whole-string matches: a trailing newline or any extra text is refused.
    static const QRegularExpression openRoute(QRegularExpression::anchoredPattern(QStringLiteral(
        "/app/tools/[a-z0-9-]{1,64}\\?return_room=[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    static const QRegularExpression enrollmentRoute(QRegularExpression::anchoredPattern(QStringLiteral(
        "/app/(?:settings|marketplace)/computers\\?enroll=[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    return openRoute.match(route).hasMatch() || enrollmentRoute.match(route).hasMatch();
}

std::optional<ChatMessageAction> ChatMessageAction::tryFromJson(const Json& json)
{
    const auto label = JsonRead::text(json, "label");
    const auto verb = JsonRead::text(json, "verb");
    static const QStringList verbs = {QStringLiteral("approve"), QStringLiteral("reject"), QStringLiteral("answer"),
                                      QStringLiteral("open")};
    if (!label || label->isEmpty() || !verb || !verbs.contains(*verb))
        return std::nullopt;

    ChatMessageAction action;
    action._label = *label;
    action._verb = *verb;
    const bool open = *verb == QLatin1String("open");
    if (open) {
        const auto route = JsonRead::text(json, "route");
        if (!route || !isOpenRoute(*route))
            return std::nullopt;
        action._route = route;
        action._approvalId = JsonRead::text(json, "approval_id");
    } else {
        const auto approvalId = JsonRead::text(json, "approval_id");
        if (!approvalId || approvalId->isEmpty())
            return std::nullopt;
        action._approvalId = approvalId;
    }
    action._value = JsonRead::text(json, "value");
    // A malformed style drops this one button; it must not drop the whole message.
    if (const Json* style = JsonRead::field(json, "style")) {
        if (!style->is_string())
            return std::nullopt;
        action._style = JsonRead::text(*style);
    }
    action._remember = *verb == QLatin1String("approve") && JsonRead::boolean(json, "remember") == true;
    return action;
}

Json ChatMessageAction::toJson() const
{
    Json json = Json::object();
    if (_approvalId)
        json["approval_id"] = *_approvalId;
    json["label"] = _label;
    json["verb"] = _verb;
    if (_value)
        json["value"] = *_value;
    if (_style)
        json["style"] = *_style;
    if (_route)
        json["route"] = *_route;
    if (_remember)
        json["remember"] = true;
    return json;
}

WorkflowOption::WorkflowOption(QString id, QString label, QString value, std::optional<QString> icon,
                               std::optional<QString> description)
    : _id(std::move(id))
    , _label(std::move(label))
    , _value(std::move(value))
    , _icon(std::move(icon))
    , _description(std::move(description))
{
}

WorkflowOption WorkflowOption::fromMap(const Json& map)
{
    return WorkflowOption(readString(map, {"id"}).value_or(QString()), readString(map, {"label"}).value_or(QString()),
                          readString(map, {"value"}).value_or(QString()), readString(map, {"icon"}),
                          readString(map, {"description"}));
}

Json WorkflowOption::toMap() const
{
    Json json = Json::object();
    json["id"] = _id;
    json["label"] = _label;
    json["value"] = _value;
    if (_icon)
        json["icon"] = *_icon;
    if (_description)
        json["description"] = *_description;
    return json;
}

} // namespace tolvik
