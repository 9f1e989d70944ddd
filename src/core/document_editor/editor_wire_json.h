#pragma once

#include "utils/json/json.h"

#include <optional>
#include <string_view>

namespace tolvik {

// Reads the JSON text of the editor page's messages, which carry whole documents as one string.
// The same value Json::parse gives, for valid UTF-8 text; strings are copied in runs instead of
// byte by byte. Anything it does not take exactly as the library would (numbers are handed to the
// library) is read by the library itself; nullopt when the text is not JSON.
std::optional<Json> readEditorWireJson(std::string_view text);

// Appends `text` (valid UTF-8) as a JSON string literal, escaped as the library's dump escapes it,
// copying runs that need no escape whole.
void appendEditorJsonString(std::string& out, std::string_view text);

} // namespace tolvik
