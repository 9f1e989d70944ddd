#pragma once

#include "models/chat/messages/chat_enums.h"
#include "models/dashboard/attention_item.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

enum class ReplyTargetKind { room, thread, underMessage };

// Where a reply from a card goes.
struct ReplyTarget
{
    ReplyTargetKind kind = ReplyTargetKind::room;
    QString id; // the room or thread; for underMessage the room holding the message
    std::optional<QString> messageId; // underMessage only: a new thread starts under it
    bool operator==(const ReplyTarget&) const = default;
};

// A reply sent from a card during this run.
struct CardReply
{
    QString id; // the client message id
    QString text;
    Instant at;
    bool sending = false;
    std::optional<QString> roomId; // none when the reply starts a thread under a message
    bool operator==(const CardReply&) const = default;
};

// One line of the conversation a card shows.
struct ConversationLine
{
    QString id;
    std::optional<QString> actorId;
    QString name;
    std::optional<QString> avatarUrl;
    QString text;
    std::optional<Instant> at;
    bool pending = false;
    bool failed = false;
    bool imageOnly = false; // images and no text
    bool operator==(const ConversationLine&) const = default;
};

// The signed-in user, as the card's own replies show them.
struct ConversationMe
{
    QString id;
    QString name;
    std::optional<QString> avatarUrl;
    bool operator==(const ConversationMe&) const = default;
};

ReplyTarget replyTarget(const AttentionHome& home);
// The sentence under the reply box: where the reply posts and who can read it.
QString replyDestination(const AttentionHome& home);
QString conversationName(const AttentionHome& home, const std::optional<QString>& otherName);
// The excerpt, then the card's replies the excerpt does not hold yet, oldest first.
QList<ConversationLine> conversationLines(const AttentionItem& item, const QList<CardReply>& replies = {},
                                          const std::optional<ConversationMe>& me = std::nullopt,
                                          const std::function<std::optional<MessageStatus>(const CardReply&)>& status = {});
// The reply box's draft key in the composer drafts.
inline QString replyDraftKey(const QString& itemId)
{
    return QStringLiteral("attention:") + itemId;
}

} // namespace tolvik
