#include "models/sharing/share_json_read.h"

#include "models/sharing/share.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik::share_json {

namespace {

[[noreturn]] void throwShareFormat(std::string_view key, const char* what)
{
    throw ShareFormatError(std::string(key) + ": " + what);
}

} // namespace

void requireObject(const Json& json, std::string_view what)
{
    if (!json.is_object())
        throwShareFormat(what, "expected a JSON object");
}

QString requiredText(const Json& object, std::string_view key)
{
    const std::optional<QString> value = optionalText(object, key);
    if (!value)
        throwShareFormat(key, "required text is missing");
    return *value;
}

std::optional<QString> optionalText(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throwShareFormat(key, "expected text");
    return qStringFromUtf8(value->get_ref<const std::string&>());
}

std::optional<bool> optionalFlag(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throwShareFormat(key, "expected true or false");
    return value->get<bool>();
}

std::optional<qint64> optionalCount(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    if (!value)
        return std::nullopt;
    const std::optional<qint64> count = JsonRead::truncatedInteger(*value);
    if (!count)
        throwShareFormat(key, "expected a number");
    return count;
}

const Json* optionalObject(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    if (value && !value->is_object())
        throwShareFormat(key, "expected a JSON object");
    return value;
}

} // namespace tolvik::share_json
