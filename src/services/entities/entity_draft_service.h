#pragma once

#include "models/linked_work/entity_draft.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

namespace tolvik {

class AccountSession;

// The account's client of the drafts of proposed changes: "/api/v1/entities/drafts". Every
// failure throws the request path's BackendApiException.
class EntityDraftService
{
public:
    explicit EntityDraftService(BackendJsonClient client);
    static EntityDraftService& of(AccountSession& session);

    // The drafts of an entity ("TASK_" + a task id): GET with "entity_id"; unreadable items are left out.
    [[nodiscard]] QCoro::Task<QList<EntityDraft>> list(QString entityId) const;
    // Stores `changes` (wire form) in the draft: PATCH {"changes"}; the draft as it now stands.
    [[nodiscard]] QCoro::Task<EntityDraft> update(QString draftId, Json changes) const;

    // The first draft still open, or none.
    static std::optional<EntityDraft> openDraftOf(const QList<EntityDraft>& drafts);

private:
    BackendJsonClient _client;
};

} // namespace tolvik
