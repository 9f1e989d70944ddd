#include "models/connectors/tool_choice.h"

#include "utils/json/json.h"

namespace tolvik {

QString toolChoiceName(ToolChoice choice)
{
    return choice == ToolChoice::Auto ? QStringLiteral("auto") : QStringLiteral("ask");
}

std::optional<ToolChoice> toolChoiceTryParse(const QString& text)
{
    if (text == QLatin1String("auto"))
        return ToolChoice::Auto;
    if (text == QLatin1String("ask"))
        return ToolChoice::Ask;
    return std::nullopt;
}

std::optional<ToolChoice> toolChoiceTryParse(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return toolChoiceTryParse(QString::fromStdString(value.get<std::string>()));
}

QString toolChoiceLabel(ToolChoice choice)
{
    return choice == ToolChoice::Auto ? QStringLiteral("Always allow") : QStringLiteral("Needs approval");
}

const QList<ToolChoice>& toolChoices()
{
    static const QList<ToolChoice> all{ToolChoice::Auto, ToolChoice::Ask};
    return all;
}

} // namespace tolvik
