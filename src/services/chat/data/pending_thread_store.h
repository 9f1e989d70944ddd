#pragma once

#include "models/chat/messages/chat_enums.h"
#include "models/chat/composer/message_attachments.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvik {

class Preferences;
struct ChatMessage;

// The first reply of a thread still being created, kept on this device until
// the thread exists; replies typed meanwhile ride along in `held`.
struct PendingThreadReply
{
    QString sourceMessageId;
    QString parentRoomId;
    bool isPrivate = false;
    QString messageId; // the reply's client id
    QString content;
    QString senderId;
    QString senderName;
    std::optional<QString> senderAvatar;
    Instant createdAt;
    QList<MessageMention> mentions;
    std::optional<QString> audience;
    QList<PendingThreadReply> held;

    // Keys in a fixed order; "sender_avatar", "audience" and "held" only when present.
    Json toJson() const;
    // None without text "source_message_id", "parent_room_id" and "message_id"
    // and a readable "created_at"; unreadable held replies are skipped.
    static std::optional<PendingThreadReply> fromJson(const Json& value);

    PendingThreadReply withHeld(QList<PendingThreadReply> replies) const;
    // The reply as an ordinary text message of `roomId`.
    ChatMessage toMessage(const QString& roomId, MessageStatus status) const;
};

// The pending first replies of one device, per user, under
// "chat_pending_threads_v1:<user id>" in the preferences: a JSON object from
// source message id to reply. An empty map is never stored.
class PendingThreadStore
{
public:
    explicit PendingThreadStore(Preferences& preferences);
    // Bound to the process's preferences.
    static PendingThreadStore open();

    static QString keyFor(const QString& userId);

    void save(const QString& userId, const PendingThreadReply& reply);
    std::optional<PendingThreadReply> find(const QString& userId, const QString& sourceMessageId) const;
    void remove(const QString& userId, const QString& sourceMessageId);
    // Throws std::runtime_error "The pending first replies could not be deleted"
    // when the key is still there afterwards.
    void forgetUser(const QString& userId);

private:
    Json read(const QString& userId) const;
    void write(const QString& userId, const Json& map);

    Preferences* _preferences;
};

} // namespace tolvik
