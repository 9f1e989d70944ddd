#pragma once

// The cheap way to name Json in a header. Include utils/json/json.h in .cpp
// files that build or read values.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>

class QString;

namespace tolvik {

// Always the ordered variant: it keeps key order and keeps integers and doubles apart.
using Json = nlohmann::ordered_json;

// The deepest nesting the readers take (parseJson, JsonPull). A value's copy, comparison and text
// recurse once a level: an answer of 200 KB of "[" nested 100,000 deep overflowed the stack at its
// first copy.
inline constexpr std::size_t kJsonMaxDepth = 512;

} // namespace tolvik

// QString <-> JSON string, as UTF-8: `Json j = text;` and `j.get<QString>()`.
// Reading a non-string throws nlohmann's type_error; JsonRead answers "absent" instead.
template<>
struct nlohmann::adl_serializer<QString, void>
{
    static void to_json(nlohmann::ordered_json& json, const QString& text);
    static void from_json(const nlohmann::ordered_json& json, QString& text);
};
