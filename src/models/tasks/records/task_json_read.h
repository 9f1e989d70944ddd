#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

namespace tolvik::task_json {

// The throwing readers shared by the task record's two JSON forms. `field` gives the
// value under a key, or nullptr when the key is missing or holds null; the others take
// such a pointer and throw TaskFormatError naming `key` when the value has another kind.

const Json* field(const Json& object, std::string_view key);
// The first key's value, else (missing or null) the second's.
const Json* field(const Json& object, std::string_view first, std::string_view second);

// Reads an object's keys in about the order they were written: each lookup starts where the
// last one ended, so a record read in its own key order costs one comparison a key.
class ObjectReader
{
public:
    explicit ObjectReader(const Json& object);
    // As field(): nullptr when missing or null.
    const Json* field(std::string_view key);
    const Json* field(std::string_view first, std::string_view second);
    // The value under a key, null included; nullptr when missing.
    const Json* present(std::string_view key);

private:
    const Json* find(std::string_view key);

    const Json::object_t* _object = nullptr; // none when the value is not an object
    std::size_t _next = 0;
};

// Builds an object whose keys are known to be new, in order, without the key search of
// operator[] on every insert.
class ObjectWriter
{
public:
    explicit ObjectWriter(std::size_t capacity);
    void add(std::string key, Json value);
    Json take();

private:
    Json _json;
};

[[noreturn]] void throwType(std::string_view key, const char* wanted);

QString requiredText(const Json* value, std::string_view key);
std::optional<QString> optionalText(const Json* value, std::string_view key);
// An enumeration's text read leniently: absent gives the fallback, unknown text what fromString gives.
template<typename E, typename FromString>
E enumOr(const Json* value, std::string_view key, E fallback, FromString fromString)
{
    const std::optional<QString> text = optionalText(value, key);
    return text ? fromString(*text) : fallback;
}
QString textOr(const Json* value, std::string_view key, const QString& fallback);
bool flagOr(const Json* value, std::string_view key, bool fallback);
std::optional<bool> optionalFlag(const Json* value, std::string_view key);
// Any number as a double.
std::optional<double> optionalNumber(const Json* value, std::string_view key);
// JSON integers only: 2.0 and 3.5 throw.
std::optional<qint64> optionalInteger(const Json* value, std::string_view key);
// Any number, truncated toward zero.
std::optional<qint64> optionalTruncated(const Json* value, std::string_view key);
// A list whose elements are all text.
QStringList textList(const Json* value, std::string_view key);

// A full ISO-8601 date-time; a zone-less text is local time.
std::optional<Instant> parseTime(const QString& text);
// Text that must parse (else a format error).
std::optional<Instant> strictTime(const Json* value, std::string_view key);
// As strictTime, a missing value throwing too.
Instant requiredTime(const Json* value, std::string_view key);
// Text that may fail to parse (none then); other kinds still throw.
std::optional<Instant> lenientTime(const Json* value, std::string_view key);

// The wire form of a time (UTC, "Z"), or null.
Json timeOrNull(const std::optional<Instant>& time);
Json textOrNull(const std::optional<QString>& text);
Json textListJson(const QStringList& texts);

} // namespace tolvik::task_json
