#pragma once

#include "utils/async/cpu_pool.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>

#include <optional>

namespace tolvik {

// Texts at least this long are parsed on the CPU pool; shorter ones cost less
// than the hop there and back.
inline constexpr qsizetype kLargeJsonBytes = 64 * 1024;

// parseJson for a body that may be large (a page of rooms or messages): on the
// CPU pool from kLargeJsonBytes on, at once on the calling thread below.
[[nodiscard]] QCoro::Task<std::optional<Json>> parseLargeJson(QByteArray utf8);

// Json::parse of a body that may be large, on the same terms: a malformed text
// throws Json::parse_error as Json::parse does, back on the calling thread.
[[nodiscard]] QCoro::Task<Json> parseLargeJsonOrThrow(QByteArray utf8);

// Frees a value parsed from a large text on the CPU pool when the scope ends, so a long answer
// is not torn down on the main thread either. Declared right after the value (a Json or an
// std::optional<Json>), so it runs before the value's own end.
template<typename T>
class FreeLargeJsonOnPool
{
public:
    FreeLargeJsonOnPool(T& value, qsizetype textBytes)
        : _value(value)
        , _large(textBytes >= kLargeJsonBytes)
    {
    }
    ~FreeLargeJsonOnPool()
    {
        if (_large)
            destroyOnPool(std::move(_value));
    }
    FreeLargeJsonOnPool(const FreeLargeJsonOnPool&) = delete;
    FreeLargeJsonOnPool& operator=(const FreeLargeJsonOnPool&) = delete;

private:
    T& _value;
    bool _large;
};

} // namespace tolvik
