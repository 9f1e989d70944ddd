#include "utils/json/json.h"

#include <charconv>
#include <cmath>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

template class nlohmann::basic_json<nlohmann::ordered_map>;
template struct nlohmann::ordered_map<std::string, nlohmann::ordered_json, std::less<>,
                                       std::allocator<std::pair<const std::string, nlohmann::ordered_json>>>;
template class std::vector<nlohmann::ordered_json>;
template class nlohmann::detail::serializer<nlohmann::ordered_json>;
template class QList<nlohmann::ordered_json>;
template class nlohmann::detail::lexer<nlohmann::ordered_json, tolvik::detail::JsonStringInput>;
template class nlohmann::detail::lexer<nlohmann::ordered_json, tolvik::detail::JsonBytesInput>;
template class nlohmann::detail::parser<nlohmann::ordered_json, tolvik::detail::JsonStringInput>;
template class nlohmann::detail::parser<nlohmann::ordered_json, tolvik::detail::JsonBytesInput>;
template class nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;
template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::ordered_json>;

void tolvik::detail::JsonTextWriter::to_json(nlohmann::ordered_json& json, const char* text)
{
    nlohmann::to_json(json, std::string(text));
}

void nlohmann::PrintTo(const ordered_json& value, std::ostream* out)
{
    // Never throws on invalid UTF-8: a failing expectation must still print.
    *out << value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

void nlohmann::adl_serializer<QString, void>::to_json(nlohmann::ordered_json& json, const QString& text)
{
    json = text.toStdString();
}

void nlohmann::adl_serializer<QString, void>::from_json(const nlohmann::ordered_json& json, QString& text)
{
    text = tolvik::qStringFromUtf8(json.get_ref<const std::string&>());
}

namespace tolvik {
namespace {

// Doubles the way users read them: the shortest text that reads back as the
// same double, with ".0" on whole numbers, plain notation for magnitudes in
// [1e-6, 1e21) and exponents outside it ("1e+21", "1e-7").
QString jsonDisplayDouble(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, size_t(result.ptr - buffer));
    // "-d.ddde+XX": split into sign, significant digits and exponent.
    const size_t e = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, e);
    const int exponent = std::stoi(std::string(scientific.substr(e + 1)));
    std::string out;
    if (!mantissa.empty() && mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits += c;
    }
    const int count = int(digits.size());
    const int point = exponent + 1; // digits before the decimal point
    if (point >= count && point <= 21) {
        out += digits;
        out.append(size_t(point - count), '0');
        out += ".0";
    } else if (point > 0 && point <= 21) {
        out += digits.substr(0, size_t(point));
        out += '.';
        out += digits.substr(size_t(point));
    } else if (point > -6 && point <= 0) {
        out += "0.";
        out.append(size_t(-point), '0');
        out += digits;
    } else {
        out += digits.front();
        if (count > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exponent > 0 ? '+' : '-';
        out += std::to_string(std::abs(exponent));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

void jsonAppendDisplay(QString& out, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        out += QLatin1String("null");
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? QLatin1String("true") : QLatin1String("false");
        return;
    case Json::value_t::number_integer:
        out += QString::number(value.get<qint64>());
        return;
    case Json::value_t::number_unsigned:
        out += QString::number(value.get<quint64>());
        return;
    case Json::value_t::number_float:
        out += jsonDisplayDouble(value.get<double>());
        return;
    case Json::value_t::string:
        out += qStringFromUtf8(value.get_ref<const std::string&>());
        return;
    case Json::value_t::binary:
        out += QLatin1String("[binary]");
        return;
    case Json::value_t::array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const Json& item : value) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            jsonAppendDisplay(out, item);
        }
        out += QLatin1Char(']');
        return;
    }
    case Json::value_t::object: {
        out += QLatin1Char('{');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            out += qStringFromUtf8(it.key());
            out += QLatin1String(": ");
            jsonAppendDisplay(out, it.value());
        }
        out += QLatin1Char('}');
        return;
    }
    }
}

} // namespace

namespace {

// Builds the same value as Json::parse, but each object whole at its end: the library's own
// builder adds members one by one to a vector of pairs with a constant key, which cannot be moved,
// so every time the vector grew it copied the members so far with everything beneath them (a page
// of groups was copied whole when its cursor key followed the list). Members wait in a buffer kept
// per depth and go into an object reserved to their count; a repeated key keeps its first place
// and takes the last value, as there.
class JsonDomBuilder
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return put(Json(value)); }
    bool string(string_t& value) { return put(Json(std::move(value))); }
    bool binary(binary_t& value) { return put(Json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(true); }
    bool key(string_t& key)
    {
        _frames[_depth - 1].key = std::move(key);
        return true;
    }
    bool end_object()
    {
        Frame& frame = _frames[--_depth];
        Json object(Json::value_t::object);
        auto& members = object.get_ref<Json::object_t&>();
        members.reserve(frame.members.size());
        if (frame.members.size() <= kScanMembers) {
            for (auto& [name, value] : frame.members)
                members[std::move(name)] = std::move(value);
        } else {
            // The map's own insert scans every earlier key: a snapshot of thousands of rooms was
            // quadratic. Repeats are found by hash; the reserve keeps the keys where they are.
            std::unordered_map<std::string_view, std::size_t> placed;
            placed.reserve(frame.members.size());
            auto& pairs = static_cast<std::vector<Json::object_t::value_type>&>(members);
            for (auto& [name, value] : frame.members) {
                const auto found = placed.find(std::string_view(name));
                if (found != placed.end()) {
                    pairs[found->second].second = std::move(value);
                    continue;
                }
                pairs.emplace_back(std::move(name), std::move(value));
                placed.emplace(std::string_view(pairs.back().first), pairs.size() - 1);
            }
        }
        frame.members.clear();
        return put(std::move(object));
    }
    bool start_array(std::size_t) { return open(false); }
    bool end_array()
    {
        Frame& frame = _frames[--_depth];
        Json array(Json::value_t::array);
        array.get_ref<Json::array_t&>() = std::move(frame.elements);
        frame.elements = {};
        return put(std::move(array));
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    Json take() { return std::move(_root); }

private:
    static constexpr std::size_t kScanMembers = 16;

    struct Frame
    {
        bool object = false;
        std::string key;
        std::vector<std::pair<std::string, Json>> members;
        std::vector<Json> elements;
    };

    bool open(bool object)
    {
        if (_depth >= kJsonMaxDepth)
            return false;
        if (_depth == _frames.size())
            _frames.emplace_back();
        _frames[_depth++].object = object;
        return true;
    }
    bool put(Json value)
    {
        if (_depth == 0) {
            _root = std::move(value);
            return true;
        }
        Frame& frame = _frames[_depth - 1];
        if (frame.object)
            frame.members.emplace_back(std::move(frame.key), std::move(value));
        else
            frame.elements.push_back(std::move(value));
        return true;
    }

    std::vector<Frame> _frames; // open values, innermost last; kept for their buffers
    std::size_t _depth = 0;
    Json _root;
};

} // namespace

std::optional<Json> parseJson(QByteArrayView utf8)
{
    JsonDomBuilder builder;
    if (!Json::sax_parse(utf8.begin(), utf8.end(), &builder))
        return std::nullopt;
    return builder.take();
}

std::optional<Json> parseJson(const QString& text)
{
    return parseJson(QByteArrayView(text.toUtf8()));
}

QByteArray toJsonBytes(const Json& value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QString toJsonString(const Json& value)
{
    return QString::fromUtf8(toJsonBytes(value));
}

QString qStringFromUtf8(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString displayText(const Json& value)
{
    QString out;
    jsonAppendDisplay(out, value);
    return out;
}

} // namespace tolvik

namespace tolvik {

bool jsonDeepEquals(const Json& a, const Json& b)
{
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size())
            return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !jsonDeepEquals(it.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!jsonDeepEquals(a[i], b[i]))
                return false;
        }
        return true;
    }
    return a == b;
}

} // namespace tolvik
