#pragma once

#include "models/chat/composer/message_attachments.h"
#include "models/chat/media/unreadable_links.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// What a chat message send carries, over the gateway or HTTP: one body for
// both. Absent fields are left out of the request; `shareUnreadable` counts
// as absent when empty.
struct ChatSendFields
{
    QString id; // the client's message id
    QString roomId;
    QString content;
    std::optional<QString> messageType;
    std::optional<QString> senderName;
    std::optional<QString> replyToMessageId;
    std::optional<QString> fileUrl;
    std::optional<QString> fileName;
    std::optional<qint64> fileSize;
    std::optional<Json> mentions;
    std::optional<QString> senderAvatar;
    std::optional<QString> whatsappDirection;
    std::optional<bool> isForwarded;
    std::optional<Json> aiContext;
    std::optional<QString> callType;
    std::optional<QString> callStatus;
    std::optional<qint64> callDuration;
    std::optional<Json> audience;
    std::optional<Json> privateTo;
    QList<UnreadableShareRequest> shareUnreadable;
    std::optional<Json> callParticipants;
    std::optional<Json> metadata;
    std::optional<QString> workTaskId;
    std::optional<Instant> createdAt;
    std::optional<Json> turnContext;

    // The request body, keys in the backend's documented order.
    Json toRequestBody() const;

    // Each mention as its JSON form; none for no mentions.
    static std::optional<Json> mentionsJson(const QList<MessageMention>& mentions);
    static Json textList(const QStringList& items);
};

} // namespace tolvik
