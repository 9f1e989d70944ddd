#pragma once

#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tolvik {

struct ChatMessage;

// How long after sending the viewer's own messages are worth asking receipts for.
inline constexpr qint64 kOwnReceiptSettleSeconds = 600;

// The viewer's own unread messages sent within the settle window before now, in list order.
QStringList unsettledOwnMessageIds(const QList<ChatMessage>& messages, Instant now, const QString& viewerId);

} // namespace tolvik
