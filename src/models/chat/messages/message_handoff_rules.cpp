#include "models/chat/messages/message_handoff_rules.h"

#include "models/chat/messages/chat_enums.h"
#include "models/chat/messages/chat_message.h"

#include <QStringList>

namespace tolvik {

namespace {

bool handoffIsSystemOrCall(const ChatMessage& message)
{
    return message.messageType == MessageType::system || message.messageType == MessageType::call;
}

QString handoffFileUrl(const ChatMessage& message)
{
    return message.fileUrl.value_or(QString());
}

} // namespace

bool isSavableMedia(const ChatMessage& message)
{
    switch (message.messageType) {
    case MessageType::image:
    case MessageType::video:
    case MessageType::audio:
    case MessageType::file:
        return handoffFileUrl(message).startsWith(QLatin1String("http"));
    default:
        return false;
    }
}

bool isMediaMessage(const ChatMessage& message)
{
    return message.messageType == MessageType::image || message.messageType == MessageType::video
           || message.messageType == MessageType::file;
}

bool isShareable(const ChatMessage& message, bool embedRoom)
{
    if (message.isPrivateAudience() || embedRoom)
        return false;
    if (isSavableMedia(message))
        return true;
    if (message.isDeleted)
        return false;
    switch (message.messageType) {
    case MessageType::text:
    case MessageType::file:
    case MessageType::image:
    case MessageType::aiResponse:
    case MessageType::audio:
    case MessageType::video:
        return !message.content.trimmed().isEmpty();
    default:
        return false;
    }
}

QString messageShareName(const ChatMessage& message, qint64 nowMs)
{
    if (message.fileName && !message.fileName->isEmpty())
        return *message.fileName;
    QString extension = QStringLiteral("bin");
    if (message.messageType == MessageType::video)
        extension = QStringLiteral("mp4");
    else if (message.messageType == MessageType::audio)
        extension = QStringLiteral("m4a");
    else if (message.messageType == MessageType::image)
        extension = QStringLiteral("jpg");
    return QStringLiteral("media_%1.%2").arg(nowMs).arg(extension);
}

QList<AlbumShareEntry> albumShareEntries(const QList<ChatMessage>& album, qint64 nowMs)
{
    QList<AlbumShareEntry> entries;
    for (const ChatMessage& item : album) {
        const QString url = handoffFileUrl(item);
        if (!url.isEmpty())
            entries.append(AlbumShareEntry{messageShareName(item, nowMs), url});
    }
    return entries;
}

bool hasExternalTwin(const QList<ChatMessage>& roomMessages, const QString& messageId)
{
    if (messageId.isEmpty())
        return false;
    for (const ChatMessage& message : roomMessages) {
        if (message.sourceInternalMessageId == messageId)
            return true;
    }
    return false;
}

bool canSendExternally(const ChatMessage& message, const ExternalSendInputs& inputs)
{
    if (inputs.embedRoom || !inputs.viewerIsInternalHere)
        return false;
    // A message placed here from another room is sent on from its own room.
    if (!inputs.openRoomId || message.roomId != inputs.openRoomId)
        return false;
    return message.isInternalAudience() && !handoffIsSystemOrCall(message) && !inputs.hasExternalTwin;
}

ForwardKind forwardKindOf(const ChatMessage& message, bool embedRoom, bool headsAlbum, bool hasForward,
                          bool hasForwardMessages)
{
    if (embedRoom)
        return ForwardKind::none;
    if (headsAlbum)
        return hasForwardMessages ? ForwardKind::album : ForwardKind::none;
    return hasForward && !handoffIsSystemOrCall(message) ? ForwardKind::message : ForwardKind::none;
}

std::optional<QString> askWendoText(const ChatMessage& message, bool embedRoom, bool headsAlbum)
{
    if (headsAlbum || embedRoom || handoffIsSystemOrCall(message))
        return std::nullopt;
    const QString words = message.content.trimmed();
    const QString url = handoffFileUrl(message);
    const bool media = isMediaMessage(message) && !url.isEmpty();
    if (words.isEmpty() && !media)
        return std::nullopt;
    QStringList parts;
    if (!words.isEmpty())
        parts.append(words);
    if (!url.isEmpty())
        parts.append(url);
    return parts.join(QLatin1Char('\n'));
}

} // namespace tolvik
