#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

namespace tolvik {

// Whether an arriving message is acknowledged as delivered: someone else's
// message, or the user's own one that came in from the outside messenger.
// Data naming no sender is never acknowledged.
bool needsDeliveryAck(const Json& data, const QString& userId);

} // namespace tolvik
