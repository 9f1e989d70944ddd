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

    // Out of line: the variant's constructors, destructor and comparison were instantiated again
    // in every unit that included this.
    SqlValue();
    SqlValue(std::nullptr_t);
    SqlValue(bool value);
    template<std::integral I>
        requires(!std::same_as<I, bool>)
    SqlValue(I value) : SqlValue(Int64Tag{}, checkedInt64(value))
    {
    }
    SqlValue(double value);
    SqlValue(const QString& text);
    SqlValue(const char* utf8);
    SqlValue(const QByteArray& blob);
    SqlValue(const SqlValue&);
    SqlValue(SqlValue&&) noexcept;
    SqlValue& operator=(const SqlValue&);
    SqlValue& operator=(SqlValue&&) noexcept;
    ~SqlValue();

    Type type() const { return static_cast<Type>(_value.index()); }
    bool isNull() const { return type() == Type::Null; }

    // Each answers only for its own type (asDouble also widens an integer).
    std::optional<qint64> asInt64() const;
    std::optional<double> asDouble() const;
    std::optional<QString> asText() const;
    std::optional<QByteArray> asBlob() const;

    // Same type and same value (an integer never equals a double here).
    friend bool operator==(const SqlValue& a, const SqlValue& b);

private:
    struct Int64Tag
    {
    };
    SqlValue(Int64Tag, qint64 value);

    template<std::integral I>
    static qint64 checkedInt64(I value)
    {
        if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(qint64)) {
            if (value > static_cast<std::make_unsigned_t<qint64>>(std::numeric_limits<qint64>::max()))
                throw std::out_of_range("integer too large for SQLite");
        }
        return static_cast<qint64>(value);
    }

    std::variant<std::monostate, qint64, double, QString, QByteArray> _value;
};

} // namespace tolvik
