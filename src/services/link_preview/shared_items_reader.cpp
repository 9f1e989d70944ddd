#include "services/link_preview/shared_items_reader.h"

#include "services/backend/backend_json_client.h"
#include "utils/async/async_errors.h"
#include "utils/logging/logging.h"

#include <utility>

namespace tolvik {
namespace {

// A plain function: the coroutine frame must not hold the tag's array.
void sharedItemsReaderFailed(const std::exception_ptr& error)
{
    debugTagged(u"INTERNALLINK", QStringLiteral("shared items read failed: ") + exceptionText(error));
}

// {"ref": ["<type>:<id>", ...]}: one "ref" per reference in the query.
Json sharedItemsReaderQuery(const QList<SharedItemRef>& references)
{
    Json refs = Json::array();
    for (const SharedItemRef& ref : references)
        refs.push_back(sharedItemKey(ref).toStdString());
    return Json{{"ref", refs}};
}

QList<Json> sharedItemsReaderItems(const Json& answer)
{
    QList<Json> items;
    if (answer.is_object() && answer.contains("items") && answer["items"].is_array()) {
        for (const Json& item : answer["items"])
            items.append(item);
    }
    return items;
}

} // namespace

QCoro::Task<std::optional<QList<Json>>> fetchSharedItems(std::function<std::optional<QString>()> tokens,
                                                         QList<SharedItemRef> references)
{
    const std::optional<QString> token = tokens ? tokens() : std::nullopt;
    if (!token || token->isEmpty())
        co_return std::nullopt;
    const BackendJsonClient client(std::move(tokens));
    try {
        const Json answer = co_await client.get(QStringLiteral("/internal-link-preview/items"),
                                                sharedItemsReaderQuery(references));
        co_return sharedItemsReaderItems(answer);
    } catch (...) {
        sharedItemsReaderFailed(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace tolvik
