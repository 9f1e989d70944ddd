#include "models/common/optional_map_values.h"

#include "utils/json/json.h"
#include "utils/time/iso_time.h"

namespace tolvik {

Json optionalTextValue(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

Json optionalTimeValue(const std::optional<Instant>& instant)
{
    return instant ? Json(formatWireTime(*instant)) : Json(nullptr);
}

} // namespace tolvik
