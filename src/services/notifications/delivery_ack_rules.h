#pragma once

#include "utils/json/json.h"

#include <QString>

namespace tolvik {

// Whether an arriving message's event data calls for a delivery acknowledgement:
// never without a sender; always for someone else's message; for the user's
// own message only when it is an inbound WhatsApp message.
bool needsDeliveryAck(const Json& data, const QString& userId);

} // namespace tolvik
