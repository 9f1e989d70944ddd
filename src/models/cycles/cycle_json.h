#pragma once

// The reading rules the cycle records share: null or absent takes the default, a value of the
// wrong kind (or a missing required key) throws CycleFormatError, integers accept any number and
// truncate toward zero.

#include "models/cycles/cycle.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace tolvik::cycle_json {

// The value under `key`; nullptr when absent or null. Throws when `value` is not an object.
const Json* field(const Json& value, std::string_view key);
[[noreturn]] void wrongKind(std::string_view key, const char* expected);

std::optional<QString> optionalText(const Json& value, std::string_view key);
QString requiredText(const Json& value, std::string_view key);
std::optional<qint64> optionalInteger(const Json& value, std::string_view key);
std::optional<double> optionalNumber(const Json& value, std::string_view key);
std::optional<bool> optionalBoolean(const Json& value, std::string_view key);
std::optional<Instant> optionalInstant(const Json& value, std::string_view key);
Instant requiredInstant(const Json& value, std::string_view key);
// The text list under `key`: entries that are not texts dropped; empty when absent.
QStringList textList(const Json& value, std::string_view key);

Json textOrNull(const std::optional<QString>& text);
Json numberOrNull(const std::optional<double>& number);
Json integerOrNull(const std::optional<qint64>& number);

} // namespace tolvik::cycle_json
