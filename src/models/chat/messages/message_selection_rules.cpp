#include "models/chat/messages/message_selection_rules.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/messages/message_placements.h"
#include "utils/time/iso_time.h"

#include <QDateTime>

#include <algorithm>

namespace tolvik {

QString messageTranscriptText(QList<ChatMessage> messages)
{
    std::stable_sort(messages.begin(), messages.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return a.createdAt < b.createdAt; });
    QString text;
    for (const ChatMessage& m : std::as_const(messages)) {
        const QDateTime local = toLocalDateTime(m.createdAt);
        const QString sender = m.senderName.isEmpty() ? QStringLiteral("Unknown") : m.senderName;
        const bool named = m.fileName && !m.fileName->isEmpty();
        QString body = m.content;
        if (body.isEmpty())
            body = named ? *m.fileName : QStringLiteral("[Attachment]");
        text += QStringLiteral("[%1:%2] ")
                    .arg(local.time().hour(), 2, 10, QLatin1Char('0'))
                    .arg(local.time().minute(), 2, 10, QLatin1Char('0'))
            + sender + QStringLiteral(": ") + body + QLatin1Char('\n');
        if (m.fileUrl && !m.fileUrl->isEmpty())
            text += QStringLiteral("  [File]: ") + (named ? *m.fileName : *m.fileUrl) + QLatin1Char('\n');
    }
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

bool isMovableMessage(const ChatMessage& message, const QString& roomId)
{
    if (isPlacedIn(message, roomId) || message.isDeleted || message.audience == QLatin1String("private"))
        return false;
    switch (message.messageType) {
    case MessageType::system:
    case MessageType::call:
    case MessageType::poll:
        return false;
    default:
        break;
    }
    if (message.isMailMessage() || message.isWhatsAppMessage())
        return false;
    return message.status != MessageStatus::pending && message.status != MessageStatus::failed;
}

bool canMoveSelection(const ChatRoom& room, const QList<ChatMessage>& messages, bool movesAvailable)
{
    if (!movesAvailable || room.isPending || (room.externalSource && !room.externalSource->isEmpty()))
        return false;
    if (messages.isEmpty() || messages.size() > kMaxMovedMessages)
        return false;
    return std::all_of(messages.cbegin(), messages.cend(),
                       [&room](const ChatMessage& m) { return isMovableMessage(m, room.id); });
}

bool offersDeleteForEveryone(const QList<ChatMessage>& messages, const std::optional<QString>& userId)
{
    if (!userId || userId->isEmpty())
        return false;
    return std::all_of(messages.cbegin(), messages.cend(),
                       [&userId](const ChatMessage& m) { return m.senderId == *userId; });
}

bool offersSelectionEdit(const QList<ChatMessage>& messages, const std::optional<QString>& userId)
{
    if (messages.size() != 1 || !userId)
        return false;
    const ChatMessage& m = messages.constFirst();
    return m.senderId == *userId && m.messageType != MessageType::system && m.messageType != MessageType::call;
}

bool offersSelectionPinAndShare(const QList<ChatMessage>& messages)
{
    return !messages.isEmpty() && std::none_of(messages.cbegin(), messages.cend(), [](const ChatMessage& m) {
        return m.audience == QLatin1String("private");
    });
}

QString copiedMessagesText(int count)
{
    return QStringLiteral("Copied %1 message%2").arg(count).arg(count >= 2 ? QStringLiteral("s") : QString());
}

QString pinnedMessagesText(int count)
{
    if (count == 0)
        return QStringLiteral("No messages pinned (may already be pinned)");
    return QStringLiteral("%1 message%2 pinned").arg(count).arg(count >= 2 ? QStringLiteral("s") : QString());
}

QString notDeletedText(int count)
{
    if (count == 1)
        return QStringLiteral("1 message couldn't be deleted");
    return QStringLiteral("%1 messages couldn't be deleted").arg(count);
}

QString notRestoredText(int count)
{
    if (count == 1)
        return QStringLiteral("Couldn't restore the message");
    return QStringLiteral("Couldn't restore %1 messages").arg(count);
}

} // namespace tolvik
