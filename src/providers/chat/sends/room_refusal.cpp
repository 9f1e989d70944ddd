#include "providers/chat/sends/room_refusal.h"

#include "services/backend/failure_wording.h"
#include "services/chat/chat_service_errors.h"
#include "utils/async/async_errors.h"

namespace tolvik {

std::optional<RoomRefusal> roomRefusalOf(const std::exception_ptr& failure)
{
    const auto* refusal = failureAs<RoomCommandException>(failure);
    if (!refusal)
        return std::nullopt;
    return RoomRefusal{refusal->statusCode(), refusal->message()};
}

QString roomSendFailureText(const std::exception_ptr& failure, const QString& verb)
{
    return sendFailureMessage(failure, verb);
}

} // namespace tolvik
