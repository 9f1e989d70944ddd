#pragma once

#include "models/stages/blocker.h"
#include "models/work/work_ref.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class AccountSession;

// The client of the blocker endpoints under "/api/v1/tasks/{id}/blockers". It keeps no state:
// refusals and lost requests reach the caller as BackendApiException, and an id that cannot be a
// path segment fails the same way before anything is sent.
class BlockersService
{
public:
    explicit BlockersService(BackendJsonClient client);

    // The account's service, made on first use and destroyed with the session.
    static BlockersService& of(AccountSession& session);

    // Raises a blocker. Every call carries a fresh "idempotency_key"; "refs" (write form) only
    // when there are references, "waits_on_task_id" only when given.
    [[nodiscard]] QCoro::Task<BlockerWrite> block(QString taskId, QString reason, QList<WorkRef> refs,
                                                  std::optional<QString> waitsOnTaskId = std::nullopt);
    // Clears a blocker; "note" only when non-empty.
    [[nodiscard]] QCoro::Task<BlockerWrite> unblock(QString taskId, QString blockerId,
                                                    std::optional<QString> note = std::nullopt);
    // Turns the blocker into a task of its own.
    [[nodiscard]] QCoro::Task<BlockerTask> toTask(QString taskId, QString blockerId);

    const BackendJsonClient& client() const { return _client; }

private:
    BackendJsonClient _client;
};

} // namespace tolvik
