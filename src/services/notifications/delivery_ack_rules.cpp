#include "services/notifications/delivery_ack_rules.h"

#include "utils/json/json_read.h"

namespace tolvik {

bool needsDeliveryAck(const Json& data, const QString& userId)
{
    const std::optional<QString> senderId = JsonRead::text(data, "sender_id");
    if (!senderId || senderId->isEmpty())
        return false;
    if (*senderId != userId)
        return true;
    return JsonRead::text(data, "whatsapp_direction") == QStringLiteral("inbound");
}

} // namespace tolvik
