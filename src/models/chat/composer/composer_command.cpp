#include "models/chat/composer/composer_command.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {
namespace {

QString composerCommandText(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    if (!value)
        return QString();
    return JsonRead::text(*value).value_or(displayText(*value));
}

} // namespace

std::optional<ComposerCommand> ComposerCommand::fromJson(const Json& value)
{
    if (!value.is_object() || JsonRead::boolean(value, "available") == false)
        return std::nullopt;
    ComposerCommand command{composerCommandText(value, "name"), composerCommandText(value, "summary")};
    if (command.name.isEmpty())
        return std::nullopt;
    return command;
}

Json ComposerCommand::toJson() const
{
    Json json = Json::object();
    json["name"] = name;
    json["summary"] = summary;
    return json;
}

QList<ComposerCommand> filterComposerCommands(const QList<ComposerCommand>& commands, const QString& filter)
{
    const QString needle = filter.trimmed().toLower();
    if (needle.isEmpty())
        return commands;
    QList<ComposerCommand> kept;
    for (const ComposerCommand& command : commands) {
        if (command.name.toLower().contains(needle) || command.summary.toLower().contains(needle))
            kept.append(command);
    }
    return kept;
}

} // namespace tolvik
