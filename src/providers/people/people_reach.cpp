#include "providers/people/people_reach.h"

#include "services/chat/chat_service_errors.h"
#include "utils/async/async_errors.h"

namespace tolvik {

std::optional<QString> forbiddenRoomMessage(const std::exception_ptr& failure)
{
    if (const auto* refused = failureAs<RoomCommandException>(failure); refused && refused->statusCode() == 403)
        return QString::fromUtf8(refused->what());
    return std::nullopt;
}

} // namespace tolvik
