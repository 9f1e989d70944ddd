#include "utils/json/json.h"

#include <charconv>
#include <cmath>
#include <ostream>
#include <string>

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

std::optional<Json> parseJson(QByteArrayView utf8)
{
    Json parsed = Json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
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
