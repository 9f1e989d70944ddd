#pragma once

#include <QByteArray>
#include <QString>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace tolvik {

// One SQLite value: null, a 64-bit integer, a double, text or a blob. Bound as a
// parameter or read from a row; never spliced into SQL text.
class SqlValue
{
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(bool value) : _value(qint64(value ? 1 : 0)) {}
    template<std::integral I>
        requires(!std::same_as<I, bool>)
    SqlValue(I value)
    {
        if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(qint64)) {
            if (value > static_cast<std::make_unsigned_t<qint64>>(std::numeric_limits<qint64>::max()))
                throw std::out_of_range("integer too large for SQLite");
        }
        _value = static_cast<qint64>(value);
    }
    SqlValue(double value) : _value(value) {}
    SqlValue(const QString& text) : _value(text) {}
    SqlValue(const char* utf8) : _value(QString::fromUtf8(utf8)) {}
    SqlValue(const QByteArray& blob) : _value(blob) {}

    Type type() const { return static_cast<Type>(_value.index()); }
    bool isNull() const { return type() == Type::Null; }

    // Each answers only for its own type (asDouble also widens an integer).
    std::optional<qint64> asInt64() const;
    std::optional<double> asDouble() const;
    std::optional<QString> asText() const;
    std::optional<QByteArray> asBlob() const;

    // Same type and same value (an integer never equals a double here).
    friend bool operator==(const SqlValue& a, const SqlValue& b) { return a._value == b._value; }

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> _value;
};

} // namespace tolvik
