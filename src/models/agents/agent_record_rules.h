#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>

namespace tolvik::agent_record {

// The reading rules automations and agent runs share. Each throwing reader
// throws RecordFormatError naming the record and the key.

// JSON text; missing or any other type throws.
QString requiredText(const Json& json, std::string_view key, const char* record);
// JSON text, or none when missing or null; any other type throws.
std::optional<QString> optionalText(const Json& json, std::string_view key, const char* record);
// Missing or null: none; otherwise ISO-8601 text, anything else throws.
std::optional<Instant> strictTime(const Json& json, std::string_view key, const char* record);
// A required strict time.
Instant requiredTime(const Json& json, std::string_view key, const char* record);
// Never throws: anything that is not a readable time is none.
std::optional<Instant> lenientTime(const Json& json, std::string_view key);
// A JSON integer, or none when missing or null; a fraction or any other type throws.
std::optional<qint64> integer(const Json& json, std::string_view key, const char* record);
// Missing or null: empty; a list gives its texts in order; any other type throws.
QStringList textList(const Json& json, std::string_view key, const char* record);
// An object, or none when missing or null; any other type throws.
std::shared_ptr<const Json> optionalObject(const Json& json, std::string_view key, const char* record);
// A flag, or none when missing or null; any other type throws.
std::optional<bool> optionalFlag(const Json& json, std::string_view key, const char* record);

// The wire form of a time or null.
Json timeOrNull(const std::optional<Instant>& time);
// The held object, or an empty one.
const Json& objectOrEmpty(const std::shared_ptr<const Json>& object);

} // namespace tolvik::agent_record
