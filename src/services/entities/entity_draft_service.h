#pragma once

#include "models/linked_work/entity_draft.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class AccountSession;
class UserKeyValueCache;

// The account's client of the drafts of proposed changes, under "/api/entities/drafts" (beside,
// not under, "/api/v1"), with a local copy of each entity's drafts. Every request failure throws
// the request path's BackendApiException; an answer without a readable draft throws
// JsonFormatError.
class EntityDraftService
{
public:
    // `cache` may be null: no local copy is read or written.
    EntityDraftService(BackendJsonClient client, UserKeyValueCache* cache);
    static EntityDraftService& of(AccountSession& session);

    // GET "/entities/drafts" with "entity_id"; unreadable items are left out, in answer order.
    [[nodiscard]] QCoro::Task<QList<EntityDraft>> list(QString entityId) const;
    // PATCH {"changes": fields}; the draft as it now stands.
    [[nodiscard]] QCoro::Task<EntityDraft> update(QString draftId, Json fields) const;
    [[nodiscard]] QCoro::Task<EntityDraft> discard(QString draftId) const;
    [[nodiscard]] QCoro::Task<EntityDraft> restore(QString draftId) const;
    // Files the draft; the fingerprint, when given, goes as the encoded query "fingerprint".
    [[nodiscard]] QCoro::Task<EntityDraft> publish(QString draftId, std::optional<QString> fingerprint) const;

    // The local copy; none when nothing is stored or it cannot be read. Never throws.
    [[nodiscard]] QCoro::Task<std::optional<QList<EntityDraft>>> readCache(QString userId, QString entityId) const;
    // Stores {"drafts": [...]}; failures are logged and dropped.
    [[nodiscard]] QCoro::Task<void> writeCache(QString userId, QString entityId, QList<EntityDraft> drafts) const;
    static QString cacheKey(const QString& userId, const QString& entityId);

    // The drafts of a list answer's "data" (or of the local copy): {"drafts": [...]}.
    static QList<EntityDraft> draftsOf(const Json& data);

    const BackendJsonClient& client() const { return _client; }

private:
    [[nodiscard]] QCoro::Task<EntityDraft> postAction(QString draftId, QString action, Json query) const;

    BackendJsonClient _client;
    UserKeyValueCache* _cache;
};

} // namespace tolvik
