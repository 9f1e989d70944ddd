#include "database/sql_value.h"

namespace tolvik {

std::optional<qint64> SqlValue::asInt64() const
{
    if (const auto* v = std::get_if<qint64>(&_value))
        return *v;
    return std::nullopt;
}

std::optional<double> SqlValue::asDouble() const
{
    if (const auto* v = std::get_if<double>(&_value))
        return *v;
    if (const auto* v = std::get_if<qint64>(&_value))
        return static_cast<double>(*v);
    return std::nullopt;
}

std::optional<QString> SqlValue::asText() const
{
    if (const auto* v = std::get_if<QString>(&_value))
        return *v;
    return std::nullopt;
}

std::optional<QByteArray> SqlValue::asBlob() const
{
    if (const auto* v = std::get_if<QByteArray>(&_value))
        return *v;
    return std::nullopt;
}

} // namespace tolvik
