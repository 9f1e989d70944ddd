#include "services/notifications/delivery_ack.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

bool needsDeliveryAck(const Json& data, const QString& userId)
{
    const std::optional<QString> sender = readSenderId(data);
    if (!sender)
        return false;
    if (*sender != userId)
        return true;
    return JsonRead::text(data, "whatsapp_direction") == QLatin1String("inbound");
}

} // namespace tolvik
