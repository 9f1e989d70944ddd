#include "models/goals/goal_read_rules.h"

#include "utils/json/json.h"

#include <cmath>
#include <limits>

namespace tolvik::goal_read {

const Json& at(const Json& object, std::string_view key)
{
    static const Json null;
    if (!object.is_object())
        return null;
    const auto found = object.find(key);
    return found == object.end() ? null : *found;
}

std::optional<QString> anyText(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string&>());
}

std::optional<QString> text(const Json& value)
{
    if (!value.is_string() || value.get_ref<const std::string&>().empty())
        return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string&>());
}

std::optional<double> number(const Json& value)
{
    if (!value.is_number())
        return std::nullopt;
    const double x = value.get<double>();
    return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
}

qint64 whole(const Json& value)
{
    if (value.is_number_integer())
        return value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max())
            ? std::numeric_limits<qint64>::max()
            : value.get<qint64>();
    const std::optional<double> x = number(value);
    if (!x)
        return 0;
    // Held within range: a huge count from outside must not overflow the cast.
    const double limit = double(std::numeric_limits<qint64>::max());
    if (*x >= limit)
        return std::numeric_limits<qint64>::max();
    if (*x <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(*x));
}

std::optional<double> fraction(const Json& value)
{
    const std::optional<double> x = number(value);
    return x && *x >= 0.0 && *x <= 1.0 ? x : std::nullopt;
}

std::vector<const Json*> rows(const Json& value)
{
    std::vector<const Json*> out;
    if (!value.is_array())
        return out;
    out.reserve(value.size());
    for (const Json& item : value) {
        if (item.is_object())
            out.push_back(&item);
    }
    return out;
}

bool isTrue(const Json& value)
{
    return value.is_boolean() && value.get<bool>();
}

qint64 roundHalfAway(double value)
{
    const double limit = double(std::numeric_limits<qint64>::max());
    const double r = std::round(value);
    if (r >= limit)
        return std::numeric_limits<qint64>::max();
    if (r <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(r);
}

} // namespace tolvik::goal_read
