#include "services/entities/entity_service.h"

#include "services/backend/backend_json_client.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcEntityService, "tolvik.entities")

} // namespace

EntityService& EntityService::instance()
{
    static EntityService service;
    return service;
}

QCoro::Task<std::optional<EntityRef>> EntityService::getEntityRef(QString entityId) const
{
    if (entityId.isEmpty() || !BackendJsonClient::currentAccessToken())
        co_return std::nullopt;
    try {
        const BackendJsonClient client(QStringLiteral("/api"));
        const Json body = co_await client.get(QStringLiteral("/entities/") + BackendJsonClient::pathPart(entityId));
        if (!body.is_object() || !body.contains("data"))
            co_return std::nullopt;
        co_return EntityRef::fromJson(body["data"]);
    } catch (...) {
        logCaughtFailure(lcEntityService(), "entity lookup", QtDebugMsg);
    }
    co_return std::nullopt;
}

} // namespace tolvik
