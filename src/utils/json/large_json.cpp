#include "utils/json/large_json.h"

#include "utils/async/cpu_pool.h"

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
        return Json::parse(text.constData(), text.constData() + text.size());
    };
    if (utf8.size() < kLargeJsonBytes)
        co_return parse(utf8);
    auto parsing = runOnPool([utf8 = std::move(utf8), parse] { return parse(utf8); });
    Json parsed = co_await std::move(parsing);
    co_return parsed;
}

} // namespace tolvik
