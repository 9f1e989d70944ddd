#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace tolvik::task_json {

// The throwing readers shared by the task record's two JSON forms. `field` gives the
// value under a key, or nullptr when the key is missing or holds null; the others take
// such a pointer and throw TaskFormatError naming `key` when the value has another kind.

const Json* field(const Json& object, std::string_view key);
// The first key's value, else (missing or null) the second's.
const Json* field(const Json& object, std::string_view first, std::string_view second);

[[noreturn]] void throwType(std::string_view key, const char* wanted);

QString requiredText(const Json* value, std::string_view key);
std::optional<QString> optionalText(const Json* value, std::string_view key);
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
