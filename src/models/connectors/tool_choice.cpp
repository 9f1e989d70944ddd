#include "models/connectors/tool_choice.h"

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

} // namespace tolvik
