#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QStringList>

#include <optional>
#include <string_view>

namespace tolvik::tracker_view_json {

// The shared rules of the tracker window's records.

// UTC ISO-8601 with milliseconds, ending in Z.
Json time(Instant instant);
Json time(const std::optional<Instant>& instant);
std::optional<Instant> timeAt(const Json& object, std::string_view key);
// Each element a text; an element of another kind becomes its JSON text; not a list: empty.
QStringList texts(const Json& object, std::string_view key);
Json texts(const QStringList& values);

} // namespace tolvik::tracker_view_json
