#pragma once

#include "utils/json/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <functional>
#include <iosfwd>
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

// The reader, for text from a std::string and from a pointer range (Json::parse of a string, a
// literal or bytes): the code of its lexer and parser was emitted again by every unit that parses.
namespace tolvik::detail {
using JsonStringInput = nlohmann::detail::iterator_input_adapter<std::string::const_iterator>;
using JsonBytesInput = nlohmann::detail::iterator_input_adapter<const char*>;
} // namespace tolvik::detail
extern template class nlohmann::detail::lexer<nlohmann::ordered_json, tolvik::detail::JsonStringInput>;
extern template class nlohmann::detail::lexer<nlohmann::ordered_json, tolvik::detail::JsonBytesInput>;
extern template class nlohmann::detail::parser<nlohmann::ordered_json, tolvik::detail::JsonStringInput>;
extern template class nlohmann::detail::parser<nlohmann::ordered_json, tolvik::detail::JsonBytesInput>;
extern template class nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;
extern template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::ordered_json>;

namespace tolvik::detail {

// Json from C text ("abc", a char buffer, a const char*) goes through one function compiled once
// (json.cpp): nlohmann's own path instantiated and emitted its string construction again for
// every literal length in every unit. The result is the same: the text up to its first NUL, as a
// string value.
struct JsonTextWriter
{
    static void to_json(nlohmann::ordered_json& json, const char* text);

    template<typename BasicJsonType>
    static void to_json(BasicJsonType& json, const char* text)
    {
        ::nlohmann::to_json(json, typename BasicJsonType::string_t(text));
    }
};

template<typename Text>
struct JsonTextSerializer : JsonTextWriter
{
    // Reading into C text stays nlohmann's own (a char array reads a JSON array).
    template<typename BasicJsonType, typename TargetType = Text>
    static auto from_json(BasicJsonType&& json, TargetType& value) noexcept(
        noexcept(::nlohmann::from_json(std::forward<BasicJsonType>(json), value)))
        -> decltype(::nlohmann::from_json(std::forward<BasicJsonType>(json), value), void())
    {
        ::nlohmann::from_json(std::forward<BasicJsonType>(json), value);
    }
};

} // namespace tolvik::detail

template<std::size_t N>
struct nlohmann::adl_serializer<char[N], void> : tolvik::detail::JsonTextSerializer<char[N]>
{};
template<>
struct nlohmann::adl_serializer<const char*, void> : tolvik::detail::JsonTextSerializer<const char*>
{};
template<>
struct nlohmann::adl_serializer<char*, void> : tolvik::detail::JsonTextSerializer<char*>
{};

// Lists of Json are everywhere; their members compile once, in json.cpp.
extern template class QList<nlohmann::ordered_json>;

// How GoogleTest (found by argument lookup) shows a Json: its compact text, invalid UTF-8
// replaced. Without it every test unit searched GoogleTest's printers for Json again (Json looks
// like a container) and ended at operator<<, which throws on invalid UTF-8 inside a failure.
namespace nlohmann {
void PrintTo(const ordered_json& value, std::ostream* out);
} // namespace nlohmann

namespace tolvik {

// Parses JSON text; nothing (never an exception) when it is not valid JSON or nests deeper than
// kJsonMaxDepth (utils/json/json_fwd.h).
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
