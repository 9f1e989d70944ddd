#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

// The answer of one call-state read that tells a refusal from a failure.
struct CallStateAnswer
{
    enum class Kind { snapshot, gone, failed };
    Kind kind = Kind::failed;
    Json snapshot; // with `snapshot`

    static CallStateAnswer of(Json snapshot) { return {Kind::snapshot, std::move(snapshot)}; }
    static CallStateAnswer goneAnswer() { return {Kind::gone, Json()}; }
    static CallStateAnswer failedAnswer() { return {Kind::failed, Json()}; }
};

// The backend's view of calls that ring this user: pending invitations (each
// with "id", "session_id", "caller_id", "caller_name", "call_type",
// "caller_avatar_url", "call_title", "ring_expires_at") and one call's state
// ("session_id", "session_pk", "status", "ended_at", "chat_room_id").
class CallSignalApi
{
public:
    virtual ~CallSignalApi() = default;
    // Empty on a refusal; transport errors propagate.
    [[nodiscard]] virtual QCoro::Task<std::vector<Json>> fetchPendingInvitations() = 0;
    // Nothing on a refusal.
    [[nodiscard]] virtual QCoro::Task<std::optional<Json>> fetchCallState(QString sessionId) = 0;
};

} // namespace tolvik
