#include "utils/json/large_json.h"

#include "utils/async/cpu_pool.h"
#include "utils/json/json.h"

#include <optional>
#include <utility>

namespace tolvik {

QCoro::Task<std::optional<Json>> parseLargeJson(QByteArray utf8)
{
    if (utf8.size() < kLargeJsonBytes)
        co_return parseJson(QByteArrayView(utf8));
    auto parsing = runOnPool([utf8 = std::move(utf8)] { return parseJson(QByteArrayView(utf8)); });
    std::optional<Json> parsed = co_await std::move(parsing);
    co_return parsed;
}

QCoro::Task<Json> parseLargeJsonOrThrow(QByteArray utf8)
{
    const auto parse = [](const QByteArray& text) {
        std::optional<Json> parsed = parseJson(QByteArrayView(text));
        if (parsed)
            return std::move(*parsed);
        // The library's own error for text that is not JSON; one of ours for text nested too deep.
        static_cast<void>(Json::parse(text.constData(), text.constData() + text.size()));
        throw Json::parse_error::create(101, 0, "the JSON nests deeper than the reader takes", nullptr);
    };
    if (utf8.size() < kLargeJsonBytes)
        co_return parse(utf8);
    auto parsing = runOnPool([utf8 = std::move(utf8), parse] { return parse(utf8); });
    Json parsed = co_await std::move(parsing);
    co_return parsed;
}

} // namespace tolvik
