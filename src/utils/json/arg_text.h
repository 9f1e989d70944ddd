#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// A value the assistant passed: the text as sent (untrimmed) when it is a
// string that is not blank, otherwise none.
std::optional<QString> argText(const Json& value);
std::optional<QString> argText(const Json& object, const char* key);

} // namespace tolvik
