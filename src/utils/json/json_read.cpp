#include "utils/json/json_read.h"

#include "utils/json/json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace tolvik {

const Json* JsonRead::field(const Json& value, std::string_view key)
{
    if (!value.is_object())
        return nullptr;
    // The object's keys in order, the length first: most keys asked of a row are not in it, and
    // the ordered map's find compares each key through its comparator.
    for (const auto& [name, entry] : value.get_ref<const Json::object_t&>()) {
        if (name.size() == key.size() && std::char_traits<char>::compare(name.data(), key.data(), key.size()) == 0)
            return entry.is_null() ? nullptr : &entry;
    }
    return nullptr;
}

std::optional<QString> JsonRead::text(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return qStringFromUtf8(value.get_ref<const std::string&>());
}

std::optional<QString> JsonRead::text(const Json& value, std::string_view key)
{
    const Json* found = field(value, key);
    return found ? text(*found) : std::nullopt;
}

std::optional<qint64> JsonRead::integer(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto raw = value.get<quint64>();
        if (raw > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(raw);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    return std::nullopt;
}

std::optional<qint64> JsonRead::integer(const Json& value, std::string_view key)
{
    const Json* found = field(value, key);
    return found ? integer(*found) : std::nullopt;
}

std::optional<qint64> JsonRead::truncatedInteger(const Json& value)
{
    if (!value.is_number_float())
        return integer(value);
    const double raw = std::trunc(value.get<double>());
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(raw) || raw >= limit || raw < -limit)
        return std::nullopt;
    return qint64(raw);
}

std::optional<qint64> JsonRead::truncatedInteger(const Json& value, std::string_view key)
{
    const Json* found = field(value, key);
    return found ? truncatedInteger(*found) : std::nullopt;
}

std::optional<double> JsonRead::number(const Json& value)
{
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

std::optional<double> JsonRead::number(const Json& value, std::string_view key)
{
    const Json* found = field(value, key);
    return found ? number(*found) : std::nullopt;
}

std::optional<qint64> JsonRead::checkedInteger(const Json& value, qint64 min, qint64 max, OutOfRange outside)
{
    if (min > max)
        return std::nullopt;
    const auto fit = [&](bool below) -> std::optional<qint64> {
        if (outside == OutOfRange::absent)
            return std::nullopt;
        return below ? min : max;
    };
    if (value.is_number_unsigned()) {
        const auto raw = value.get<quint64>();
        if (max < 0 || raw > quint64(max))
            return fit(false);
        const qint64 whole = qint64(raw);
        return whole < min ? fit(true) : std::optional<qint64>(whole);
    }
    if (value.is_number_integer()) {
        const auto whole = value.get<qint64>();
        if (whole < min)
            return fit(true);
        return whole > max ? fit(false) : std::optional<qint64>(whole);
    }
    if (!value.is_number_float())
        return std::nullopt;
    const double raw = std::trunc(value.get<double>());
    if (std::isnan(raw))
        return std::nullopt;
    // Compared as doubles first: converting one outside qint64 is undefined.
    // 2^63 is exact and beyond every qint64; double(max) may round up.
    constexpr double limit = 9223372036854775808.0;
    if (raw < double(min))
        return fit(true);
    if (raw > double(max) || raw >= limit)
        return fit(false);
    const qint64 whole = qint64(raw);
    if (whole < min)
        return fit(true);
    return whole > max ? fit(false) : std::optional<qint64>(whole);
}

std::optional<qint64> JsonRead::checkedInteger(const Json& value, std::string_view key, qint64 min, qint64 max,
                                               OutOfRange outside)
{
    const Json* found = field(value, key);
    return found ? checkedInteger(*found, min, max, outside) : std::nullopt;
}

std::optional<qint64> JsonRead::count(const Json& value, qint64 max)
{
    return checkedInteger(value, 0, max, OutOfRange::clamp);
}

std::optional<qint64> JsonRead::count(const Json& value, std::string_view key, qint64 max)
{
    const Json* found = field(value, key);
    return found ? count(*found, max) : std::nullopt;
}

std::optional<double> JsonRead::clampedNumber(const Json& value, std::string_view key, double min, double max)
{
    const std::optional<double> raw = number(value, key);
    if (!raw || std::isnan(*raw))
        return std::nullopt;
    return std::clamp(*raw, min, max);
}

std::optional<bool> JsonRead::boolean(const Json& value)
{
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

std::optional<bool> JsonRead::boolean(const Json& value, std::string_view key)
{
    const Json* found = field(value, key);
    return found ? boolean(*found) : std::nullopt;
}

const Json* JsonRead::object(const Json& value, std::string_view key)
{
    const Json* found = field(value, key);
    return found && found->is_object() ? found : nullptr;
}

QStringList JsonRead::stringList(const Json& value)
{
    QStringList out;
    if (!value.is_array())
        return out;
    out.reserve(qsizetype(value.size()));
    for (const Json& item : value) {
        if (item.is_string())
            out.append(qStringFromUtf8(item.get_ref<const std::string&>()));
    }
    return out;
}

QStringList JsonRead::stringList(const Json& value, std::string_view key)
{
    const Json* found = field(value, key);
    return found ? stringList(*found) : QStringList();
}

std::vector<Json> JsonRead::objectList(const Json& value)
{
    std::vector<Json> out;
    if (!value.is_array())
        return out;
    for (const Json& item : value) {
        if (item.is_object())
            out.push_back(item);
    }
    return out;
}

std::vector<Json> JsonRead::objectList(const Json& value, std::string_view key)
{
    const Json* found = field(value, key);
    return found ? objectList(*found) : std::vector<Json>();
}

} // namespace tolvik
