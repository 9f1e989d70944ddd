#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// Cache map values for optional fields: the value, or null when absent.
Json optionalTextValue(const std::optional<QString>& text);
// Wire time text, or null when absent.
Json optionalTimeValue(const std::optional<Instant>& instant);

} // namespace tolvik
