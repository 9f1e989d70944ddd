#pragma once

#include "utils/json/json.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace tolvik {

// One preference that follows the user across devices: its key in the user's
// synced map, the value used when the map lacks it or holds something
// unusable, and the parser from the stored JSON. Declared once by the feature
// that owns the key (dotted, lower case, hyphens inside words).
template<typename T>
class SyncedPreference
{
public:
    using Value = T;
    using Parser = std::function<std::optional<T>(const Json&)>;

    SyncedPreference(QString key, T defaultValue, Parser parser)
        : _key(std::move(key)), _default(std::move(defaultValue)), _parser(std::move(parser))
    {
    }

    const QString& key() const { return _key; }
    const T& defaultValue() const { return _default; }

    // The raw stored value run through the parser; nothing when the parser
    // gives nothing or throws.
    std::optional<T> parse(const Json& raw) const
    {
        try {
            return _parser(raw);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // The preference read from a values map; a failing parser never fails a read.
    T read(const Json& values) const
    {
        if (!values.is_object())
            return _default;
        const auto it = values.find(_key.toStdString());
        const std::optional<T> parsed = parse(it == values.end() ? Json() : *it);
        return parsed ? *parsed : _default;
    }

    QString toString() const { return QStringLiteral("SyncedPreference(") + _key + QLatin1Char(')'); }

private:
    QString _key;
    T _default;
    Parser _parser;
};

// Shared parsers of the synced keys.
// The value when it is a boolean.
std::optional<bool> parseBool(const Json& value);
// An object as it is (keys are always text in JSON); nothing for anything else.
std::optional<Json> parseJsonObject(const Json& value);
// The value when it is non-empty text.
std::optional<QString> parseNonEmptyString(const Json& value);

} // namespace tolvik
