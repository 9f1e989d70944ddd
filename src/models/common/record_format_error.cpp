#include "models/common/record_format_error.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <string>

namespace tolvik::record_json {

void throwWrongKind(const char* record, std::string_view key)
{
    throw RecordFormatError(std::string(record) + ": \"" + std::string(key) + "\" is missing or has the wrong type");
}

QString requiredText(const Json& json, std::string_view key, const char* record)
{
    const std::optional<QString> text = JsonRead::text(json, key);
    if (!text)
        throwWrongKind(record, key);
    return *text;
}

std::optional<QString> optionalText(const Json& json, std::string_view key, const char* record)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throwWrongKind(record, key);
    return value->get<QString>();
}

Json textOrNull(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

} // namespace tolvik::record_json
