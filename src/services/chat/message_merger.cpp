#include "services/chat/message_merger.h"

#include "core/chat/chat_wire_readers.h"
#include "models/chat/messages/chat_message.h"
#include "utils/json/json.h"

namespace tolvik {
namespace {

// An absent incoming value keeps the stored one.
template<typename T>
void messageMergerKeep(T& result, const T& incoming, const T& stored)
{
    if (!incoming)
        result = stored;
}

bool messageMergerStrictlyAfter(const std::optional<Instant>& a, const std::optional<Instant>& b)
{
    return a && b && *a > *b;
}

} // namespace

MessageStatus MessageMerger::maxStatus(MessageStatus stored, MessageStatus incoming)
{
    if (stored == MessageStatus::failed)
        return incoming;
    return messageStatusRank(incoming) > messageStatusRank(stored) ? incoming : stored;
}

bool MessageMerger::isStaleServerCopy(const ChatMessage& stored, const ChatMessage& incoming)
{
    return !stored.isDeleted && stored.serverSeqId && incoming.serverSeqId
        && messageMergerStrictlyAfter(stored.updatedAt, incoming.updatedAt);
}

bool MessageMerger::isRestoreOf(const ChatMessage& stored, const ChatMessage& incoming)
{
    return stored.isDeleted && !incoming.isDeleted && incoming.serverSeqId
        && messageMergerStrictlyAfter(incoming.updatedAt, stored.updatedAt);
}

ChatMessage MessageMerger::merge(const ChatMessage& stored, const ChatMessage& incoming) const
{
    if (isStaleServerCopy(stored, incoming)) {
        ChatMessage result = stored;
        result.status = maxStatus(stored.status, incoming.status);
        result.isDelivered = stored.isDelivered || incoming.isDelivered;
        result.isRead = stored.isRead || incoming.isRead;
        result.readAt = laterOf(stored.readAt, incoming.readAt);
        result.deliveredRecipientAt = incoming.deliveredRecipientAt ? incoming.deliveredRecipientAt
                                                                    : stored.deliveredRecipientAt;
        return result;
    }

    const bool restored = isRestoreOf(stored, incoming);
    ChatMessage result = incoming;
    result.isDeleted = restored ? false : (stored.isDeleted || incoming.isDeleted);
    result.status = maxStatus(stored.status, incoming.status);
    messageMergerKeep(result.serverSeqId, incoming.serverSeqId, stored.serverSeqId);
    messageMergerKeep(result.placementSeqId, incoming.placementSeqId, stored.placementSeqId);
    messageMergerKeep(result.placedAt, incoming.placedAt, stored.placedAt);
    messageMergerKeep(result.senderAuthorityUserId, incoming.senderAuthorityUserId, stored.senderAuthorityUserId);
    messageMergerKeep(result.senderAuthorityName, incoming.senderAuthorityName, stored.senderAuthorityName);
    messageMergerKeep(result.senderAuthorityAvatar, incoming.senderAuthorityAvatar, stored.senderAuthorityAvatar);
    // A local copy never overwrites the text of the stored one.
    if (!incoming.serverSeqId)
        result.content = stored.content;
    result.isDelivered = stored.isDelivered || incoming.isDelivered;
    result.isRead = stored.isRead || incoming.isRead;
    result.readAt = laterOf(stored.readAt, incoming.readAt);
    messageMergerKeep(result.deliveredRecipientAt, incoming.deliveredRecipientAt, stored.deliveredRecipientAt);
    // A message that stays deleted must not get its text or file back from an
    // older copy: keep it entombed.
    if (result.isDeleted && stored.isDeleted)
        return entomb(result);
    return result;
}

bool carriesServerMetadata(const ChatMessage& local, const ChatMessage& server)
{
    if (!server.serverSeqId || !server.metadata)
        return false;
    return !local.metadata || !jsonDeepEquals(*local.metadata, *server.metadata);
}

ChatMessage entomb(const ChatMessage& message, std::optional<Instant> updatedAt)
{
    ChatMessage::Changes changes;
    changes.isDeleted = true;
    changes.content = QString();
    changes.clearFile = true;
    changes.updatedAt = updatedAt;
    return message.copyWith(changes);
}

} // namespace tolvik
