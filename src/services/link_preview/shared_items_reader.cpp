#include "services/link_preview/shared_items_reader.h"

#include "services/auth/process_sign_in.h"
#include "services/backend/backend_json_client.h"
#include "utils/async/async_errors.h"
#include "utils/logging/logging.h"

namespace tolvik {
namespace {

// A plain function: the coroutine frame must not hold the tag's array.
void sharedItemsReaderFailed(const std::exception_ptr& error)
{
    debugTagged(u"INTERNALLINK", QStringLiteral("shared items read failed: ") + exceptionText(error));
}

const BackendJsonClient& sharedItemsReaderClient()
{
    static const BackendJsonClient client(process_sign_in::tokenSource());
    return client;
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

QCoro::Task<std::optional<QList<Json>>> fetchSharedItems(QList<SharedItemRef> references)
{
    if (!process_sign_in::currentToken())
        co_return std::nullopt;
    try {
        const Json answer = co_await sharedItemsReaderClient().get(QStringLiteral("/internal-link-preview/items"),
                                                                   sharedItemsReaderQuery(references));
        co_return sharedItemsReaderItems(answer);
    } catch (...) {
        sharedItemsReaderFailed(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace tolvik
