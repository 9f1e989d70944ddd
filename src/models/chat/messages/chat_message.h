#pragma once

#include "models/chat/agents/ai_message_content.h"
#include "models/chat/messages/chat_enums.h"
#include "models/chat/composer/message_attachments.h"
#include "models/chat/messages/message_metadata_records.h"
#include "utils/json/json.h"
#include "utils/memory/optional_box.h"
#include "utils/memory/optional_text.h"
#include "utils/time/instant.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace tolvik {

// Reaction text -> the ids of the people who reacted with it.
using MessageReactions = QMap<QString, QStringList>;

// One message, the same value everywhere: cache, open room, outbox, search.
// Immutable by convention: changes make copies (copyWith, withStatusAdvanced).
struct ChatMessage
{
    QString id;
    OptionalText roomId;
    QString content;
    MessageType messageType = MessageType::text;
    QString senderId;
    QString senderName;
    OptionalText senderAvatar;
    OptionalText actorKind;
    bool senderPurposeBuilt = false;
    OptionalText senderOwnerUserId;
    OptionalText senderExternalIdentityId;
    OptionalText senderVendor;
    OptionalText senderAuthorityUserId;
    OptionalText senderAuthorityName;
    OptionalText senderAuthorityAvatar;
    std::optional<AgentGenerationStatus> generationStatus;
    std::optional<bool> suppressPush;
    std::optional<bool> suppressUnread;
    OptionalText fileUrl;
    OptionalText fileName;
    std::optional<qint64> fileSize;
    Instant createdAt;
    std::optional<Instant> updatedAt;
    bool isEdited = false;
    bool isDeleted = false;
    OptionalText replyToId;
    qint64 threadCount = 0;
    MessageReactions reactions;
    QList<MessageMention> mentions;
    std::optional<Json> aiContext; // an object
    std::optional<Json> metadata;  // an object
    std::optional<CallType> callType;
    std::optional<CallStatus> callStatus;
    std::optional<std::chrono::microseconds> callDuration;
    // The lists and the agent content are mostly absent: boxed, each costs one pointer until present.
    OptionalBox<QStringList> callParticipants;
    OptionalBox<QList<WorkflowOption>> workflowOptions;
    OptionalText selectedOption;
    OptionalBox<QList<PlanStep>> workflowSteps;
    OptionalBox<AIMessageContent> aiMessageContent;
    bool isDelivered = true;
    bool isRead = false;
    std::optional<Instant> readAt;
    std::optional<Instant> deliveredRecipientAt;
    bool isOptimistic = false;
    bool isForwarded = false;
    bool isPinned = false;
    std::optional<Instant> pinnedAt;
    OptionalText pinnedBy;
    OptionalText mailSource;
    OptionalText whatsappDirection;
    OptionalText whatsappMessageId;
    OptionalText localFilePath;
    qint64 downloadStatus = 0;
    std::optional<qint64> serverSeqId;
    std::optional<qint64> placementSeqId;
    std::optional<Instant> placedAt;
    OptionalText gmailMessageId;
    OptionalBox<std::vector<Json>> mailAttachments; // objects
    OptionalText mailSubject;
    OptionalBox<QStringList> mailToEmails;
    OptionalText gmailThreadId;
    OptionalText clientKey; // local only, never read or written
    QString audience = QStringLiteral("internal");
    OptionalBox<QStringList> privateTo;
    OptionalText sourceInternalMessageId;
    OptionalText movedFromRoomId;
    std::optional<Instant> movedAt;
    OptionalText movedByActorId;
    OptionalText placedByActorId;
    MessageStatus status = MessageStatus::sent;
    qint64 retryCount = 0;
    OptionalBox<QList<ChatMessageAction>> actions;

    // Out of line: the many members made these a large part of every unit that copies one.
    ChatMessage();
    ChatMessage(const ChatMessage&);
    ChatMessage(ChatMessage&&) noexcept;
    ChatMessage& operator=(const ChatMessage&);
    ChatMessage& operator=(ChatMessage&&) noexcept;
    ~ChatMessage();

    // From a backend, outbox or cache map. Throws ChatFormatError without a
    // text "id" or a valid "created_at".
    static ChatMessage fromMap(const Json& map);
    // A backend message (search hit, pinned message) with its local-only keys
    // dropped; none when it cannot be one.
    static std::optional<ChatMessage> tryFromServer(const Json& value);
    // The chat cache's map: the 66 keys in their fixed order; booleans as booleans.
    Json toMap() const;

    // An absent value keeps the field; only the clear flags set fields to none.
    struct Changes
    {
        std::optional<QString> id;
        std::optional<QString> roomId;
        std::optional<QString> content;
        std::optional<QString> senderAuthorityUserId;
        std::optional<QString> senderAuthorityName;
        std::optional<QString> senderAuthorityAvatar;
        std::optional<QString> fileUrl;
        std::optional<QString> fileName;
        std::optional<qint64> fileSize;
        std::optional<Instant> updatedAt;
        std::optional<bool> isDeleted;
        std::optional<MessageReactions> reactions;
        std::optional<Json> metadata;
        std::optional<bool> isDelivered;
        std::optional<bool> isRead;
        std::optional<Instant> readAt;
        std::optional<Instant> deliveredRecipientAt;
        std::optional<bool> isOptimistic;
        std::optional<bool> isPinned;
        std::optional<Instant> pinnedAt;
        std::optional<QString> pinnedBy;
        std::optional<QString> audience;
        std::optional<QStringList> privateTo;
        std::optional<QString> movedFromRoomId;
        std::optional<Instant> movedAt;
        std::optional<MessageStatus> status;
        std::optional<qint64> retryCount;
        std::optional<QList<ChatMessageAction>> actions;
        std::optional<qint64> serverSeqId;
        std::optional<qint64> placementSeqId;
        std::optional<Instant> placedAt;
        std::optional<QString> clientKey;
        bool clearActions = false;     // wins over `actions`
        bool clearFile = false;        // file url, name and size; wins over new values
        bool clearPlacement = false;   // placer; seq and time unless new ones are given
        bool clearServerSeqId = false; // wins over `serverSeqId`
    };
    ChatMessage copyWith(const Changes& changes) const;

    // The status advanced by advanceMessageStatus, with read and delivery times
    // filled in from the clock where they are missing.
    ChatMessage withStatusAdvanced(MessageStatus incoming) const;

    // Audience.
    bool isPrivateAudience() const;
    bool isInternalAudience() const;
    // "private" or "external", else none (the default internal audience).
    std::optional<QString> chosenSendAudience() const;

    // Classification: unread counting and agent placeholders.
    bool isAgentSender() const;
    bool isDiscardedAgentPlaceholder() const;
    bool countsUnread() const;

    // Room events and rows.
    bool isCallMovedMarker() const;
    bool isHiddenRoomEvent() const;
    bool isEventNote() const;
    bool isDetailMessage() const;
    bool isActivationMessage() const;
    bool foldsToLine() const;
    bool isTechnicalCoordinationRow() const;
    std::optional<MessageCoordination> coordination() const;

    // Who is shown as the sender.
    bool hasSenderAuthority() const;
    QString attributedSenderName() const;
    std::optional<QString> attributedSenderAvatar() const;
    QString attributedSenderId() const;
    std::optional<QString> senderPersonId() const;
    std::optional<EmbedAuthor> embedAuthor() const;
    std::optional<QString> embedAuthorName() const;
    std::optional<EmbedOffer> embedOffer() const;

    // Source and content.
    bool isMailMessage() const;
    bool isWhatsAppMessage() const;
    bool isWhatsAppOutbound() const;
    bool isVideoNote() const;
    bool hasReactions() const;
    std::optional<QString> spokenMessageLabel() const;
    std::optional<qint64> knowledgeRewardPoints() const;
    std::optional<QString> callSessionId() const;
    std::optional<QString> scheduledCallId() const;

    // Value equality over the listed fields; mentions, workflow options and
    // steps, actions and AI content compare by identity. actorKind,
    // senderExternalIdentityId, suppressPush, suppressUnread, isDeleted,
    // localFilePath, downloadStatus, clientKey and sourceInternalMessageId take no part.
    bool operator==(const ChatMessage& other) const;

private:
    std::optional<QString> aiContextText(const char* key) const;
};

size_t qHash(const ChatMessage& message, size_t seed = 0);

// The sender of a message row or event: the sender snapshot's id, else the flat sender keys.
std::optional<QString> readSenderId(const Json& map);
// The sender's name and avatar: the flat keys win when the snapshot was pinned at send time.
std::optional<QString> readSenderName(const Json& map);
std::optional<QString> readSenderAvatar(const Json& map);
// The external sender's identity (an "external" snapshot's id, else the flat key).
std::optional<QString> readSenderExternalIdentityId(const Json& map);

// The reactions of a map value (or JSON text of one): array entries only.
MessageReactions parseMessageReactions(const Json& value);
// Mentions of an array (or JSON text of one); unreadable mentions are skipped.
QList<MessageMention> parseMessageMentions(const Json& value);

// Without the discarded agent placeholders / hidden room events, in order.
QList<ChatMessage> withoutDiscardedAgentPlaceholders(const QList<ChatMessage>& messages);
QList<ChatMessage> withoutHiddenRoomEvents(const QList<ChatMessage>& messages);

} // namespace tolvik

// Lists of these are everywhere; their members compile once, in chat_message.cpp.
extern template class QList<tolvik::ChatMessage>;
