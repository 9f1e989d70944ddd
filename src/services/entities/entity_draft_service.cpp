#include "services/entities/entity_draft_service.h"

#include "services/backend/backend_api_exception.h"

namespace tolvik {

EntityDraftService::EntityDraftService(BackendJsonClient client) : _client(std::move(client))
{
}

QCoro::Task<QList<EntityDraft>> EntityDraftService::list(QString entityId) const
{
    const Json answer = co_await _client.get(QStringLiteral("/entities/drafts"), Json{{"entity_id", entityId}});
    QList<EntityDraft> drafts;
    const Json* data = answer.is_object() && answer.contains("data") ? &answer["data"] : nullptr;
    if (!data || !data->is_object() || !data->contains("drafts") || !(*data)["drafts"].is_array())
        co_return drafts;
    for (const Json& item : (*data)["drafts"])
        if (std::optional<EntityDraft> draft = EntityDraft::fromJson(item))
            drafts.append(std::move(*draft));
    co_return drafts;
}

QCoro::Task<EntityDraft> EntityDraftService::update(QString draftId, Json changes) const
{
    const QString path = QStringLiteral("/entities/drafts/") + BackendJsonClient::pathPart(draftId);
    const Json answer = co_await _client.patch(path, Json{{"changes", std::move(changes)}});
    const Json* data = answer.is_object() && answer.contains("data") ? &answer["data"] : nullptr;
    std::optional<EntityDraft> draft;
    if (data && data->is_object() && data->contains("draft"))
        draft = EntityDraft::fromJson((*data)["draft"]);
    if (!draft)
        throw BackendApiException(200, QString::fromLatin1(BackendApiException::kInvalidInput), QStringLiteral("expected a draft"));
    co_return *draft;
}

std::optional<EntityDraft> EntityDraftService::openDraftOf(const QList<EntityDraft>& drafts)
{
    for (const EntityDraft& draft : drafts)
        if (draft.isOpen())
            return draft;
    return std::nullopt;
}

} // namespace tolvik
