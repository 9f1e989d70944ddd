#include "utils/json/arg_text.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

std::optional<QString> argText(const Json& value)
{
    auto text = JsonRead::text(value);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> argText(const Json& object, const char* key)
{
    const Json* value = JsonRead::field(object, key);
    return value ? argText(*value) : std::nullopt;
}

} // namespace tolvik
