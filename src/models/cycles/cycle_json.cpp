#include "models/cycles/cycle_json.h"

#include "utils/time/iso_time.h"

#include <cmath>
#include <limits>

namespace tolvik::cycle_json {

const Json* field(const Json& value, std::string_view key)
{
    if (!value.is_object())
        throw CycleFormatError("expected a JSON object");
    const auto it = value.find(key);
    if (it == value.end() || it->is_null())
        return nullptr;
    return &*it;
}

void wrongKind(std::string_view key, const char* expected)
{
    throw CycleFormatError(std::string("\"") + std::string(key) + "\" is not " + expected);
}

std::optional<QString> optionalText(const Json& value, std::string_view key)
{
    const Json* v = field(value, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongKind(key, "a text");
    return v->get<QString>();
}

QString requiredText(const Json& value, std::string_view key)
{
    std::optional<QString> text = optionalText(value, key);
    if (!text)
        throw CycleFormatError(std::string("\"") + std::string(key) + "\" is missing");
    return std::move(*text);
}

std::optional<qint64> optionalInteger(const Json& value, std::string_view key)
{
    const Json* v = field(value, key);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<qint64>();
    if (v->is_number_unsigned())
        return qint64(std::min<std::uint64_t>(v->get<std::uint64_t>(), std::numeric_limits<qint64>::max()));
    if (!v->is_number())
        wrongKind(key, "a number");
    const double d = std::trunc(v->get<double>());
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
        wrongKind(key, "a whole number in range");
    return qint64(d);
}

std::optional<double> optionalNumber(const Json& value, std::string_view key)
{
    const Json* v = field(value, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        wrongKind(key, "a number");
    return v->get<double>();
}

std::optional<bool> optionalBoolean(const Json& value, std::string_view key)
{
    const Json* v = field(value, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        wrongKind(key, "a boolean");
    return v->get<bool>();
}

std::optional<Instant> optionalInstant(const Json& value, std::string_view key)
{
    const std::optional<QString> text = optionalText(value, key);
    if (!text)
        return std::nullopt;
    const std::optional<Instant> at = parseIsoLenient(*text);
    if (!at)
        wrongKind(key, "an ISO-8601 date-time");
    return at;
}

Instant requiredInstant(const Json& value, std::string_view key)
{
    const std::optional<Instant> at = optionalInstant(value, key);
    if (!at)
        throw CycleFormatError(std::string("\"") + std::string(key) + "\" is missing");
    return *at;
}

QStringList textList(const Json& value, std::string_view key)
{
    QStringList out;
    const Json* v = field(value, key);
    if (!v)
        return out;
    if (!v->is_array())
        wrongKind(key, "a list");
    for (const Json& item : *v) {
        if (item.is_string())
            out.append(item.get<QString>());
    }
    return out;
}

Json textOrNull(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json();
}

Json numberOrNull(const std::optional<double>& number)
{
    return number ? Json(*number) : Json();
}

Json integerOrNull(const std::optional<qint64>& number)
{
    return number ? Json(*number) : Json();
}

} // namespace tolvik::cycle_json
