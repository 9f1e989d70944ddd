#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

// The lenient reading rules every goal record shares; none of them throws.
namespace tolvik::goal_read {

// The value under a key, or a null when the value is not an object or lacks the key.
const Json& at(const Json& object, std::string_view key);
// A string of at least one character.
std::optional<QString> text(const Json& value);
// Any string, empty included.
std::optional<QString> anyText(const Json& value);
// A finite number.
std::optional<double> number(const Json& value);
// A finite number truncated toward zero, else 0.
qint64 whole(const Json& value);
// A number within 0 to 1.
std::optional<double> fraction(const Json& value);
// The objects of a list; nothing for anything but a list.
std::vector<const Json*> rows(const Json& value);
bool isTrue(const Json& value);
// Round halves away from zero.
qint64 roundHalfAway(double value);

} // namespace tolvik::goal_read
