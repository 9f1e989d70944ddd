#include "database/sql_value.h"

namespace tolvik {

SqlValue::SqlValue() = default;
SqlValue::SqlValue(std::nullptr_t) {}
SqlValue::SqlValue(bool value) : _value(qint64(value ? 1 : 0)) {}
SqlValue::SqlValue(Int64Tag, qint64 value) : _value(value) {}
SqlValue::SqlValue(double value) : _value(value) {}
SqlValue::SqlValue(const QString& text) : _value(text) {}
SqlValue::SqlValue(const char* utf8) : _value(QString::fromUtf8(utf8)) {}
SqlValue::SqlValue(const QByteArray& blob) : _value(blob) {}
SqlValue::SqlValue(const SqlValue&) = default;
SqlValue::SqlValue(SqlValue&&) noexcept = default;
SqlValue& SqlValue::operator=(const SqlValue&) = default;
SqlValue& SqlValue::operator=(SqlValue&&) noexcept = default;
SqlValue::~SqlValue() = default;

bool operator==(const SqlValue& a, const SqlValue& b)
{
    return a._value == b._value;
}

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
