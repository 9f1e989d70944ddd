#pragma once

#include "utils/json/json_fwd.h"

#include <QString>
#include <QStringList>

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
