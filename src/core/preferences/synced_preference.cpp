#include "core/preferences/synced_preference.h"

namespace tolvik {

std::optional<bool> parseBool(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    return std::nullopt;
}

std::optional<Json> parseJsonObject(const Json& value)
{
    if (value.is_object())
        return value;
    return std::nullopt;
}

std::optional<QString> parseNonEmptyString(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    QString text = value.get<QString>();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace tolvik
