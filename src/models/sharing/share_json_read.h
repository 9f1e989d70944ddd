#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>
#include <string_view>

namespace tolvik::share_json {

// Strict readers of the sharing records: a missing or null key is absent, a
// present value of another JSON type throws ShareFormatError.
void requireObject(const Json& json, std::string_view what);
QString requiredText(const Json& object, std::string_view key);
std::optional<QString> optionalText(const Json& object, std::string_view key);
std::optional<bool> optionalFlag(const Json& object, std::string_view key);
// A whole number; one with a fraction is truncated.
std::optional<qint64> optionalCount(const Json& object, std::string_view key);
// The object under the key; nullptr when absent.
const Json* optionalObject(const Json& object, std::string_view key);

} // namespace tolvik::share_json
