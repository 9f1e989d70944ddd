#pragma once

#include "models/linked_work/history_entry.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

namespace tolvik {

class AccountSession;

// An entity's timeline ("TASK_" or "DOC_" + its id) under "/api/v1/entities/", each request given
// 15 s. Holds no state.
class EntityHistoryService
{
public:
    static constexpr qint64 kTimeoutMs = 15000;

    explicit EntityHistoryService(AccessTokenSource tokens);
    static EntityHistoryService& of(AccountSession& session);

    // GET ".../history?limit=100"; empty when signed out (nothing sent). Throws BackendApiException
    // on a refusal, a failed request or an id that is not one path segment, and JsonFormatError on
    // a malformed answer; an answer without a "timeline" list reads as empty.
    [[nodiscard]] QCoro::Task<QList<HistoryEntry>> getHistory(QString entityId) const;
    // POST ".../restore-version?version_number=N"; true on any 2xx, false on every failure (logged).
    [[nodiscard]] QCoro::Task<bool> restoreVersion(QString entityId, qint64 versionNumber) const;

    // The entries of a history answer's body; throws JsonFormatError on a malformed item.
    static QList<HistoryEntry> timelineOf(const Json& body);

private:
    BackendJsonClient _client;
};

} // namespace tolvik
