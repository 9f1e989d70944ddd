#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace tolvik {

// A shared record could not be read: a required value is missing, a value
// has the wrong JSON type, or a time does not parse. Callers treat it as a
// failed read.
class RecordFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The strict readers of those records; `record` names the record in the error.
namespace record_json {

[[noreturn]] void throwWrongKind(const char* record, std::string_view key);
// Throws when the value is missing, null or not a text.
QString requiredText(const Json& json, std::string_view key, const char* record);
// None when missing or null; throws for any other kind than text.
std::optional<QString> optionalText(const Json& json, std::string_view key, const char* record);
// The text, or null.
Json textOrNull(const std::optional<QString>& text);

} // namespace record_json

} // namespace tolvik
