#pragma once

#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

class AccountSession;

// The least form of the goals client: following and unfollowing a goal's task. Speaks through the
// one request path; every failure throws BackendApiException.
class GoalsService
{
public:
    // `client` is rooted at "/api/v1".
    explicit GoalsService(BackendJsonClient client);

    static GoalsService& of(AccountSession& session);

    // POST "/tasks/{id}/follow": the answer's "room_id" when it is a non-empty text, else none.
    [[nodiscard]] QCoro::Task<std::optional<QString>> followTask(QString taskId) const;
    // POST "/tasks/{id}/unfollow".
    [[nodiscard]] QCoro::Task<void> unfollowTask(QString taskId) const;

private:
    BackendJsonClient _client;
};

} // namespace tolvik
