#pragma once

#include "utils/json/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Json's non-template members, its object and array types and its writer are compiled once, in
// json.cpp, not again in every unit that uses them: at -O0 that code was a large part of each
// unit's build. Iterators stay implicit (their const twin does not instantiate whole).
extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template struct nlohmann::ordered_map<std::string, nlohmann::ordered_json, std::less<>,
                                              std::allocator<std::pair<const std::string, nlohmann::ordered_json>>>;
extern template class std::vector<nlohmann::ordered_json>;
extern template class nlohmann::detail::serializer<nlohmann::ordered_json>;

namespace tolvik {

// Parses JSON text; nothing (never an exception) when it is not valid JSON.
std::optional<Json> parseJson(QByteArrayView utf8);
std::optional<Json> parseJson(const QString& text);

// Compact JSON text. Invalid UTF-8 inside strings is replaced, never thrown.
QByteArray toJsonBytes(const Json& value);
QString toJsonString(const Json& value);

// UTF-8 text from nlohmann strings to QString.
QString qStringFromUtf8(std::string_view utf8);

// A value as users see it: 42 -> "42", 42.0 -> "42.0", 1.5 -> "1.5", null -> "null",
// true -> "true", a string as itself (no quotes), ["a", 3] -> "[a, 3]",
// {"a": 1, "b": "x"} -> "{a: 1, b: x}".
QString displayText(const Json& value);

// Deep equality that ignores the key order of objects (Json's own == does
// not); lists compare element by element in order, numbers by value.
bool jsonDeepEquals(const Json& a, const Json& b);

} // namespace tolvik
