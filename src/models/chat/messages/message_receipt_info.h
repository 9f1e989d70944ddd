#pragma once

#include "models/chat/composer/message_attachments.h"
#include "utils/time/instant.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace tolvik {

// One message's receipts as the server has them.
struct MessageReceiptInfo
{
    // In the server's order.
    QList<MessageReadReceipt> reads;
    // User id -> delivery time; a member delivered without a known time has none.
    QMap<QString, std::optional<Instant>> deliveredAt;
};

} // namespace tolvik
