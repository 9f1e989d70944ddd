#pragma once

#include "utils/json/json_fwd.h"

#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvik {

// Reading rules for payloads. Every reader answers "absent" (nullopt, empty list,
// nullptr) for a missing key, a null, or a value of the wrong type, and never
// throws, whatever shape the value has. The keyed forms accept any value as the
// container: a non-object simply has no keys.
class JsonRead
{
public:
    JsonRead() = delete;

    // The value under `key`, or nullptr when `value` is not an object, the key
    // is missing or its value is null.
    static const Json* field(const Json& value, std::string_view key);
    static bool has(const Json& value, std::string_view key) { return field(value, key) != nullptr; }

    // Text only if the value is a string.
    static std::optional<QString> text(const Json& value);
    static std::optional<QString> text(const Json& value, std::string_view key);

    // An integer only if the value is a JSON integer: 2.9 and 2.0 are refused,
    // and so is an unsigned value beyond qint64.
    static std::optional<qint64> integer(const Json& value);
    static std::optional<qint64> integer(const Json& value, std::string_view key);

    // Any number, truncated towards zero (2.9 -> 2, -2.9 -> -2). Non-finite or
    // out-of-range doubles are refused.
    static std::optional<qint64> truncatedInteger(const Json& value);
    static std::optional<qint64> truncatedInteger(const Json& value, std::string_view key);

    // Any number as a double.
    static std::optional<double> number(const Json& value);
    static std::optional<double> number(const Json& value, std::string_view key);

    // What a checked read does with a number outside its range.
    enum class OutOfRange { absent, clamp };

    // Any number as a whole number within [min, max], fractions truncated
    // towards zero. NaN and non-numbers are absent; a value past either end
    // (1e300, -1e300, infinity) is absent or the nearest end, as asked. For
    // counts and sizes from outside: no read past the target type's range.
    static std::optional<qint64> checkedInteger(const Json& value, qint64 min, qint64 max, OutOfRange outside);
    static std::optional<qint64> checkedInteger(const Json& value, std::string_view key, qint64 min, qint64 max,
                                                OutOfRange outside);
    // A count: 0 up to max, larger values clamped to max, negative ones to 0.
    static std::optional<qint64> count(const Json& value, qint64 max = std::numeric_limits<int>::max());
    static std::optional<qint64> count(const Json& value, std::string_view key, qint64 max = std::numeric_limits<int>::max());

    // Any number clamped to [min, max] (infinities to the ends); NaN and
    // non-numbers are absent.
    static std::optional<double> clampedNumber(const Json& value, std::string_view key, double min, double max);

    // A bool only if the value is a JSON bool (not 0/1, not "true").
    static std::optional<bool> boolean(const Json& value);
    static std::optional<bool> boolean(const Json& value, std::string_view key);

    // The object under `key`, or nullptr when it is missing or not an object.
    static const Json* object(const Json& value, std::string_view key);

    // The strings of a list, skipping items of other types; empty when the value
    // is not a list.
    static QStringList stringList(const Json& value);
    static QStringList stringList(const Json& value, std::string_view key);

    // The objects of a list, skipping items of other types.
    static std::vector<Json> objectList(const Json& value);
    static std::vector<Json> objectList(const Json& value, std::string_view key);
};

} // namespace tolvik
