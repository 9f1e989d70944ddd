#include "services/entities/entity_draft_service.h"

#include "database/cache/user_key_value_cache.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/answer_on_pool.h"
#include "services/backend/backend_json_client.h"
#include "utils/logging/logging.h"

namespace tolvik {
namespace {

const QLoggingCategory& entityDraftServiceLog()
{
    return logCategory("linked-work.drafts");
}

// The "data" member's "draft" of a single-draft answer.
EntityDraft entityDraftAnswer(const Json& answer)
{
    const Json data = envelopeData(answer);
    if (data.is_object()) {
        const auto draft = data.find("draft");
        if (draft != data.end() && draft->is_object())
            if (std::optional<EntityDraft> read = EntityDraft::tryFromJson(*draft))
                return std::move(*read);
    }
    throw JsonFormatError("expected a draft");
}

} // namespace

EntityDraftService::EntityDraftService(BackendJsonClient client, UserKeyValueCache* cache)
    : _client(std::move(client)), _cache(cache)
{
}

QList<EntityDraft> EntityDraftService::draftsOf(const Json& data)
{
    QList<EntityDraft> drafts;
    if (!data.is_object())
        return drafts;
    const auto list = data.find("drafts");
    if (list == data.end() || !list->is_array())
        return drafts;
    for (const Json& item : *list)
        if (item.is_object())
            if (std::optional<EntityDraft> draft = EntityDraft::tryFromJson(item))
                drafts.append(std::move(*draft));
    return drafts;
}

QCoro::Task<QList<EntityDraft>> EntityDraftService::list(QString entityId) const
{
    Json query{{"entity_id", entityId.toStdString()}};
    Json answer = co_await _client.get(QStringLiteral("/entities/drafts"), std::move(query));
    auto reading = readObjectOnPool(std::move(answer), [](const Json& reply) { return draftsOf(envelopeData(reply)); });
    co_return co_await std::move(reading);
}

QCoro::Task<EntityDraft> EntityDraftService::update(QString draftId, Json fields) const
{
    const QString path = QStringLiteral("/entities/drafts/") + BackendJsonClient::pathPart(draftId);
    Json changes{{"changes", std::move(fields)}};
    const Json answer = co_await _client.patch(path, std::move(changes));
    co_return entityDraftAnswer(answer);
}

QCoro::Task<EntityDraft> EntityDraftService::postAction(QString draftId, QString action, Json query) const
{
    BackendExchange call;
    call.method = "POST";
    call.path = QStringLiteral("/entities/drafts/") + BackendJsonClient::pathPart(draftId) + QLatin1Char('/') + action;
    call.query = std::move(query);
    const BackendAnswer answer = co_await _client.exchange(std::move(call));
    if (answer.failure)
        throw BackendApiException(*answer.failure);
    co_return entityDraftAnswer(answer.body);
}

QCoro::Task<EntityDraft> EntityDraftService::discard(QString draftId) const
{
    return postAction(std::move(draftId), QStringLiteral("discard"), Json());
}

QCoro::Task<EntityDraft> EntityDraftService::restore(QString draftId) const
{
    return postAction(std::move(draftId), QStringLiteral("restore"), Json());
}

QCoro::Task<EntityDraft> EntityDraftService::publish(QString draftId, std::optional<QString> fingerprint) const
{
    Json query;
    if (fingerprint)
        query = Json{{"fingerprint", fingerprint->toStdString()}};
    return postAction(std::move(draftId), QStringLiteral("publish"), std::move(query));
}

QString EntityDraftService::cacheKey(const QString& userId, const QString& entityId)
{
    return QStringLiteral("entity_drafts_v1_") + userId + QLatin1Char('_') + entityId;
}

QCoro::Task<std::optional<QList<EntityDraft>>> EntityDraftService::readCache(QString userId, QString entityId) const
{
    if (!_cache)
        co_return std::nullopt;
    std::optional<Json> stored;
    try {
        stored = co_await _cache->readSnapshot(cacheKey(userId, entityId), QStringLiteral("an entity's drafts"));
    } catch (...) {
        logCaughtFailure(entityDraftServiceLog(), "reading an entity's stored drafts", QtInfoMsg);
        co_return std::nullopt;
    }
    if (!stored)
        co_return std::nullopt;
    co_return draftsOf(*stored);
}

QCoro::Task<void> EntityDraftService::writeCache(QString userId, QString entityId, QList<EntityDraft> drafts) const
{
    if (!_cache)
        co_return;
    Json list = Json::array();
    for (const EntityDraft& draft : drafts)
        list.push_back(draft.toJson());
    try {
        Json snapshot{{"drafts", std::move(list)}};
        co_await _cache->writeSnapshot(cacheKey(userId, entityId), std::move(snapshot), QStringLiteral("an entity's drafts"));
    } catch (...) {
        logCaughtFailure(entityDraftServiceLog(), "storing an entity's drafts", QtInfoMsg);
    }
}

} // namespace tolvik
