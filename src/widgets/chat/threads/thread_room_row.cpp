#include "widgets/chat/threads/thread_room_row.h"

#include "core/chat/chat_preview_text.h"
#include "core/chat/thread_reference.h"
#include "models/agents/agent_delegation.h"
#include "models/chat/messages/message_metadata_records.h"
#include "models/chat/messages/message_placements.h"
#include "models/chat/agents/pull_request_row.h"
#include "models/chat/rooms/room_activity.h"
#include "models/chat/threads/thread_titles.h"
#include "widgets/chat/threads/pull_request_thread_row.h"

namespace tolvik {

namespace {

const Json* threadRoomRowMetadata(const ChatMessage& message)
{
    return message.metadata ? &*message.metadata : nullptr;
}

// A message's preview in one line; its trimmed preview when the reduction leaves nothing.
QString threadRoomRowPreview(const ChatMessage& message)
{
    const std::optional<QString> preview = previewOf(message);
    if (!preview)
        return {};
    const QString reduced = chatPreviewText(*preview);
    return reduced.isEmpty() ? preview->trimmed() : reduced;
}

struct ThreadRoomRowLoadedReply
{
    ChatMessage message;
    QString text;
};

std::optional<ThreadRoomRowLoadedReply> threadRoomRowLoadedReply(const ChatRoom& thread,
                                                                 const QList<ChatMessage>& cached)
{
    for (auto it = cached.crbegin(); it != cached.crend(); ++it) {
        const ChatMessage& message = *it;
        if (thread.sourceMessageId && message.id == *thread.sourceMessageId)
            continue;
        // A message living in another room counts only when it was placed here.
        if (message.roomId && *message.roomId != thread.id && !message.placementSeqId)
            continue;
        const QString text = threadRoomRowPreview(message);
        if (!text.isEmpty())
            return ThreadRoomRowLoadedReply{message, text};
    }
    return std::nullopt;
}

std::optional<ThreadReplySummary> threadRoomRowSummaryReply(const ChatRoom& thread, const ChatMessage& head,
                                                            const ThreadSenderLabels& labels)
{
    if (!thread.lastMessageContent || !thread.lastMessageAt)
        return std::nullopt;
    const bool headIsSource = thread.sourceMessageId && *thread.sourceMessageId == head.id;
    if (headIsSource && *thread.lastMessageAt <= head.createdAt)
        return std::nullopt;
    if (thread.lastMessageId && thread.sourceMessageId && *thread.lastMessageId == *thread.sourceMessageId)
        return std::nullopt;
    const QString text = chatPreviewText(*thread.lastMessageContent);
    if (text.isEmpty())
        return std::nullopt;
    ThreadReplySummary reply;
    reply.sender = labels.roomSender ? labels.roomSender(thread) : thread.lastMessageSender.value_or(QString());
    reply.senderId = thread.lastMessageSenderId.value_or(QString());
    reply.text = text;
    return reply;
}

std::optional<ThreadRowChip> threadRoomRowDocChip(const std::optional<ThreadDocComment>& comment)
{
    if (!comment)
        return std::nullopt;
    if (comment->resolved)
        return ThreadRowChip{QStringLiteral("Resolved"), QStringLiteral("success")};
    if (comment->orphaned)
        return ThreadRowChip{QStringLiteral("Text edited away"), QStringLiteral("neutral")};
    return std::nullopt;
}

} // namespace

std::optional<ThreadReplySummary> threadLatestReply(const ChatRoom& thread, const ChatMessage& head,
                                                    const QList<ChatMessage>& cached,
                                                    const ThreadSenderLabels& labels)
{
    const std::optional<ThreadRoomRowLoadedReply> loaded = threadRoomRowLoadedReply(thread, cached);
    const bool summaryNewer =
        thread.lastMessageAt && (!loaded || *thread.lastMessageAt > loaded->message.createdAt);
    if (cached.isEmpty() || summaryNewer)
        return threadRoomRowSummaryReply(thread, head, labels);
    if (!loaded)
        return std::nullopt;
    const ChatMessage& message = loaded->message;
    ThreadReplySummary reply;
    reply.text = loaded->text;
    if (const std::optional<QString> author = message.embedAuthorName()) {
        // Mail carries its author inside; the row names that person, with no id.
        reply.sender = *author;
        return reply;
    }
    const bool agent = message.actorKind == QLatin1String("agent");
    reply.senderId = message.senderId;
    reply.sender = labels.replySender ? labels.replySender(message.senderId, message.senderName, agent)
                                      : message.senderName;
    return reply;
}

ThreadRowInputs threadRoomRowInputs(const ThreadRoomRowSpec& spec, const ThreadRoomRowFacts& facts)
{
    const ChatRoom& thread = facts.thread;
    const ChatMessage& head = facts.head;
    const bool locked = facts.locked;
    const std::optional<ThreadDocComment>& comment = facts.docComment;

    ThreadRowInputs row;
    if (spec.showHome)
        row.home = threadHomeLabel(facts.rooms, thread, head.roomId);

    const std::optional<PullRequest> pullRequest = pullRequestOf(head);
    std::optional<ThreadRowInputs> pullRequestLook;
    if (pullRequest)
        pullRequestLook = pullRequestThreadRowInputs(*pullRequest);

    if (spec.title)
        row.title = *spec.title;
    else if (comment && !comment->anchorText.isEmpty())
        row.title = comment->anchorText;
    else if (pullRequestLook)
        row.title = pullRequestLook->title;
    else if (locked)
        row.title = QString::fromUtf8(kLockedThreadTitle);
    else
        row.title = heldThreadTitle(thread, MessagesByRoomId{{thread.id, facts.cached}}, head);

    std::optional<AgentDelegation> delegation = AgentDelegation::fromMetadata(threadRoomRowMetadata(head));
    if (delegation && delegation->threadRoomId != thread.id)
        delegation.reset();

    std::optional<ThreadRowStatus> status;
    ThreadRowSignal signal;
    if (!locked) {
        status = threadRowStatus(facts.activity, delegation, threadLatestReply(thread, head, facts.cached, facts.labels),
                                 facts.typingNames);
        signal = threadRowSignal(delegation, *status);
    }
    if (!signal.chip && !signal.ring) {
        if (pullRequestLook) {
            signal.chip = pullRequestLook->chip;
        } else {
            signal.chip = threadRoomRowDocChip(comment);
            if (comment && comment->resolved)
                signal.ring = ThreadRowState{QStringLiteral("done")};
            if (thread.embedRecord) {
                signal.chip = recordChip(thread.embedRecord->status);
                signal.ring.reset();
            }
        }
    }

    row.ring = spec.ring ? spec.ring : signal.ring ? signal.ring : ThreadRowRing{ThreadRowState{QStringLiteral("idle")}};
    if (spec.kind)
        row.kind = *spec.kind;
    else if (comment)
        row.kind = ThreadRowKind::docComment;
    else if (pullRequest)
        row.kind = ThreadRowKind::pr;
    else if (thread.embedRecord)
        row.kind = ThreadRowKind::record;
    else
        row.kind = threadGlyphKind(head, ThreadReference::fromMetadata(threadRoomRowMetadata(head)), row.home);

    row.chip = spec.chip ? spec.chip : signal.chip;
    if (spec.meta)
        row.meta = *spec.meta;
    else if (pullRequestLook)
        row.meta = pullRequestLook->meta;
    else if (row.kind == ThreadRowKind::email && !head.senderName.trimmed().isEmpty())
        row.meta = {QStringLiteral("Email from ") + head.senderName.trimmed()};

    row.quoted = comment.has_value();
    row.isPrivate = thread.parentRoomId.has_value() && !thread.inheritsMembership;
    row.replyCount = threadReplyCount(thread, facts.cached);
    row.unreadCount = thread.unreadCount;
    row.mentionCount = thread.unreadMentionCount;

    if (spec.linkAction) {
        row.linkAction = spec.linkAction;
    } else if (comment) {
        if (spec.openDocument) {
            const std::function<void(const QString&)> open = spec.openDocument;
            const QString documentId = comment->documentId;
            row.linkAction = [open, documentId] { open(documentId); };
        }
    } else if (pullRequestLook) {
        row.linkAction = pullRequestLook->linkAction;
    }
    if (spec.linkLabel)
        row.linkLabel = *spec.linkLabel;
    else if (comment)
        row.linkLabel = QStringLiteral("Show in doc");
    else if (pullRequestLook && pullRequestLook->linkAction)
        row.linkLabel = QStringLiteral("Open PR");

    if (status && !std::holds_alternative<ThreadRowEmptyStatus>(*status))
        row.status = *status;
    row.roomId = thread.id;
    row.open = facts.open;
    row.opens = spec.opens;
    row.runHead = spec.runHead;
    row.key = spec.key.isEmpty() ? QStringLiteral("threadRoomRow-") + thread.id : spec.key;
    return row;
}

ThreadRowInputs threadReferenceRowInputs(const ChatMessage& head, const ThreadReference& reference,
                                         bool opens, bool runHead)
{
    ThreadRowInputs row;
    row.kind = threadGlyphKind(head, reference);
    const QString title = chatPreviewText(reference.title);
    row.title = title.isEmpty() ? QStringLiteral("Thread") : title;
    row.replyCount = reference.messageCount;
    row.ring = ThreadRowState{QStringLiteral("idle")};
    const QString preview = chatPreviewText(reference.preview);
    if (!preview.isEmpty())
        row.status = ThreadRowReplyStatus{ThreadReplySummary{QString(), preview, 0, 0, QString()}};
    row.opens = opens;
    row.runHead = runHead;
    row.roomId = reference.threadRoomId;
    row.key = QStringLiteral("threadReferenceRow-") + head.id;
    return row;
}

} // namespace tolvik
