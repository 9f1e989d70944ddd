#include "models/chat/threads/thread_titles.h"

#include "core/chat/chat_preview_text.h"
#include "core/text/inline_links.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/messages/message_placements.h"

#include <QRegularExpression>

namespace tolvik {
namespace {

constexpr qsizetype kThreadTitleMaxCodePoints = 60;

QString threadTitleDefault()
{
    return QStringLiteral("Thread");
}

// At most 60 code points; longer texts keep 59, right-trimmed, and "…".
QString threadTitleCut(const QString& text)
{
    qsizetype codePoints = 0;
    qsizetype cutAt = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (codePoints == kThreadTitleMaxCodePoints - 1)
            cutAt = i;
        ++codePoints;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    if (codePoints <= kThreadTitleMaxCodePoints)
        return text;
    QString cut = text.left(cutAt);
    qsizetype end = cut.size();
    while (end > 0 && cut.at(end - 1).isSpace())
        --end;
    cut.truncate(end);
    return cut + QChar(0x2026);
}

QString threadTitleForType(MessageType type)
{
    switch (type) {
    case MessageType::image: return QStringLiteral("Photo");
    case MessageType::file: return QStringLiteral("File");
    case MessageType::call: return QStringLiteral("Call");
    case MessageType::audio: return QStringLiteral("Voice message");
    case MessageType::video: return QStringLiteral("Video");
    case MessageType::poll: return QStringLiteral("Poll");
    default: return threadTitleDefault();
    }
}

std::optional<ChatMessage> threadTitleFindById(const QList<ChatMessage>& messages, const QString& id)
{
    for (const ChatMessage& message : messages) {
        if (message.id == id)
            return message;
    }
    return std::nullopt;
}

} // namespace

QString withoutLeadingMentions(const QString& text)
{
    static const QRegularExpression leadingMentions(QStringLiteral(
        R"(^(?:@\[(?:user|task|doc|document|agent|subtask|paragraph|para|everyone|here|group):(?:[^\]\\]|\\.)+:(?:[^\]\\]|\\.)+\][\s,:;.\-—]*)+)"));
    QString out = text;
    const QRegularExpressionMatch m = leadingMentions.match(out);
    if (m.hasMatch())
        out.remove(m.capturedStart(0), m.capturedLength(0));
    out = out.trimmed();
    return out.isEmpty() ? text : out;
}

QString threadTitle(const ChatMessage& message)
{
    static const QRegularExpression whitespaceRun(QStringLiteral(R"(\s+)"));
    QString title = chatPreviewText(withoutLeadingMentions(flattenMarkdownLinks(message.content)));
    if (!title.isEmpty() && message.messageType != MessageType::call)
        return threadTitleCut(title.replace(whitespaceRun, QStringLiteral(" ")));
    return threadTitleForType(message.messageType);
}

QString threadListTitle(const ChatRoom& thread, const std::optional<ChatMessage>& firstMessage)
{
    const QString name = chatPreviewText(thread.name.value_or(QString()));
    // The server names new threads "Thread": that is no name.
    if (!name.isEmpty() && name != threadTitleDefault())
        return name;
    if (firstMessage && !firstMessage->isDeleted && firstMessage->messageType != MessageType::system)
        return threadTitle(*firstMessage);
    return threadTitleDefault();
}

std::optional<ChatMessage> threadFirstMessage(const ChatRoom& thread, const MessagesByRoomId& messages)
{
    const auto own = messages.constFind(thread.id);
    if (!thread.sourceMessageId || thread.sourceMessageId->isEmpty()) {
        if (own == messages.constEnd())
            return std::nullopt;
        for (const ChatMessage& message : *own) {
            if (roomSeqOf(message, thread.id) == 1)
                return message;
        }
        return std::nullopt;
    }
    const QString& sourceId = *thread.sourceMessageId;
    if (own != messages.constEnd()) {
        if (auto found = threadTitleFindById(*own, sourceId))
            return found;
    }
    if (thread.parentRoomId) {
        const auto parent = messages.constFind(*thread.parentRoomId);
        if (parent != messages.constEnd())
            return threadTitleFindById(*parent, sourceId);
    }
    return std::nullopt;
}

QString heldThreadTitle(const ChatRoom& thread, const MessagesByRoomId& messages,
                        const std::optional<ChatMessage>& head)
{
    const QString named = threadListTitle(thread);
    if (named != threadTitleDefault())
        return named;
    if (head && thread.sourceMessageId && head->id == *thread.sourceMessageId)
        return threadListTitle(thread, head);
    return threadListTitle(thread, threadFirstMessage(thread, messages));
}

} // namespace tolvik
