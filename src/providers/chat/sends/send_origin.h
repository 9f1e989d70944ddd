#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/user/user.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// Who wrote a text, for which room and when: captured when the text is
// written, so it goes out only under that author or is kept for them.
class SendOrigin
{
public:
    // Takes the time now and the next process-wide id ("local_<µs>_<n>").
    SendOrigin(User user, QString roomId, std::optional<ChatMessage> replyParent = std::nullopt);

    const User& user() const { return _user; }
    const QString& roomId() const { return _roomId; }
    const std::optional<ChatMessage>& replyParent() const { return _replyParent; }
    const QString& localId() const { return _localId; }
    Instant createdAt() const { return _createdAt; }

    // The pending plain-text row of this origin, delivered and not read.
    ChatMessage text(const QString& content, const QList<MessageMention>& mentions, bool isForwarded = false,
                     const std::optional<QString>& replyToId = std::nullopt) const;

private:
    User _user;
    QString _roomId;
    std::optional<ChatMessage> _replyParent;
    QString _localId;
    Instant _createdAt;
};

// A pending plain text of `author`, delivered and not read: the row an
// origin writes and a text queued into a room.
ChatMessage pendingTextRow(const User& author, const QString& id, const QString& roomId, Instant createdAt,
                           const QString& content, const QList<MessageMention>& mentions, bool isForwarded = false,
                           const std::optional<QString>& replyToId = std::nullopt);

} // namespace tolvik
