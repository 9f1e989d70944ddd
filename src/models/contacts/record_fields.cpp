#include "models/contacts/record_fields.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <stdexcept>
#include <string>

namespace tolvik {

QString requiredRecordText(const Json& json, const char* key, const char* what)
{
    const std::optional<QString> value = JsonRead::text(json, key);
    if (!value)
        throw std::invalid_argument(std::string(what) + ": \"" + key + "\" is not text");
    return *value;
}

std::optional<QString> optionalRecordText(const Json& json, const char* key, const char* what)
{
    if (!JsonRead::has(json, key))
        return std::nullopt;
    return requiredRecordText(json, key, what);
}

} // namespace tolvik
