#pragma once

// The cheap way to name Json in a header. Include utils/json/json.h in .cpp
// files that build or read values.
#include <nlohmann/json_fwd.hpp>

class QString;

namespace tolvik {

// Always the ordered variant: it keeps key order and keeps integers and doubles apart.
using Json = nlohmann::ordered_json;

} // namespace tolvik

// QString <-> JSON string, as UTF-8: `Json j = text;` and `j.get<QString>()`.
// Reading a non-string throws nlohmann's type_error; JsonRead answers "absent" instead.
template<>
struct nlohmann::adl_serializer<QString, void>
{
    static void to_json(nlohmann::ordered_json& json, const QString& text);
    static void from_json(const nlohmann::ordered_json& json, QString& text);
};
