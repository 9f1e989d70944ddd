#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// Strict field reads for the contact records. `what` names the record in the
// std::invalid_argument thrown.
// Text, else a failure.
QString requiredRecordText(const Json& json, const char* key, const char* what);
// Absent or null reads as none; a value of another kind than text fails.
std::optional<QString> optionalRecordText(const Json& json, const char* key, const char* what);

} // namespace tolvik
