#include "services/entities/entity_service.h"

#include "core/chat/pending_room_ids.h"
#include "models/common/record_json.h"
#include "services/backend/api_errors.h"
#include "services/backend/backend_json_client.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QStringList>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcEntityService, "tolvik.entities")

} // namespace

EntityService::EntityService(std::function<std::optional<QString>()> tokens) : _tokens(std::move(tokens)) {}

QCoro::Task<std::optional<EntityRef>> EntityService::getEntityRef(QString entityId) const
{
    if (entityId.isEmpty() || !_tokens || !_tokens())
        co_return std::nullopt;
    try {
        const BackendJsonClient client(_tokens, QStringLiteral("/api"));
        const Json body = co_await client.get(QStringLiteral("/entities/") + BackendJsonClient::pathPart(entityId));
        if (!body.is_object() || !body.contains("data"))
            co_return std::nullopt;
        co_return EntityRef::fromJson(body["data"]);
    } catch (...) {
        logCaughtFailure(lcEntityService(), "entity lookup", QtDebugMsg);
    }
    co_return std::nullopt;
}

QCoro::Task<QList<Entity>> EntityService::getMentionableEntities(QString chatRoomId, QList<EntityType> kinds) const
{
    if (!_tokens || !_tokens())
        throw ApiError(QStringLiteral("No auth token available"));
    // A new chat or thread before its first message is no room of the backend's yet.
    if (isPendingRoomId(chatRoomId))
        co_return QList<Entity>{};
    Json query{{"chat_room_id", chatRoomId.toStdString()}};
    if (!kinds.isEmpty()) {
        QStringList names;
        for (EntityType kind : kinds)
            names.append(entityTypeWireName(kind));
        query["entity_types"] = names.join(QLatin1Char(',')).toStdString();
    }
    const BackendJsonClient client(_tokens, QStringLiteral("/api"));
    const Json body = co_await client.get(QStringLiteral("/entities/mentionable"), query);
    const auto list = body.is_object() ? body.find("entities") : body.end();
    if (list == body.end() || !list->is_array())
        throw JsonFormatError("mentionable entities without an \"entities\" list");
    QList<Entity> entities;
    for (const Json& item : *list) {
        try {
            entities.append(Entity::fromJson(item));
        } catch (const RecordFormatError&) {
            // One unreadable item does not hide the others.
            logCaughtFailure(lcEntityService(), "mentionable entity", QtDebugMsg);
        }
    }
    co_return entities;
}

} // namespace tolvik
