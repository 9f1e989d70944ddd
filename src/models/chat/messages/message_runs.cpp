#include "models/chat/messages/message_runs.h"

#include "models/chat/messages/chat_message.h"
#include "utils/json/json_read.h"

namespace tolvik {
namespace {

std::optional<QString> messageAlbumKey(const ChatMessage& message)
{
    return message.aiContext ? JsonRead::text(*message.aiContext, "media_group_id") : std::nullopt;
}

bool isAlbumMedia(const ChatMessage& message)
{
    return message.messageType == MessageType::image || message.messageType == MessageType::video;
}

} // namespace

QString runSenderKey(const ChatMessage& message)
{
    if (!message.whatsappDirection)
        return message.senderId;
    if (*message.whatsappDirection == QLatin1String("outbound"))
        return message.senderId + QStringLiteral(":out");
    return message.senderId + QStringLiteral(":in:") + message.senderName;
}

bool standsAloneInRun(const ChatMessage& message, ThreadRowDrawn drawn)
{
    return message.messageType == MessageType::call || drawn == ThreadRowDrawn::instead || message.isEventNote();
}

bool headsRun(const ChatMessage& message, bool dateSeparatorAbove, const ChatMessage* previous,
              const ThreadRowDrawnOf& drawnOf)
{
    if (standsAloneInRun(message, drawnOf(message)))
        return true;
    if (message.messageType == MessageType::system)
        return false;
    if (!previous || dateSeparatorAbove)
        return true;
    if (previous->messageType == MessageType::system)
        return true;
    const ThreadRowDrawn previousDrawn = drawnOf(*previous);
    if (standsAloneInRun(*previous, previousDrawn) || previousDrawn == ThreadRowDrawn::under)
        return true;
    // Without a WhatsApp direction the key is the sender id: compared in place (a plan asks this of every row).
    const bool sameSender = !previous->whatsappDirection && !message.whatsappDirection
                                ? previous->senderId == message.senderId
                                : runSenderKey(*previous) == runSenderKey(message);
    if (sameSender)
        return previous->chosenSendAudience() != message.chosenSendAudience();
    return true;
}

AlbumAt albumAt(const QList<ChatMessage>& messages, qsizetype index)
{
    if (index < 0 || index >= messages.size())
        return {};
    const ChatMessage& message = messages.at(index);
    // The JSON read last: most rows are neither photos nor videos.
    if (message.isDeleted || !isAlbumMedia(message))
        return {};
    const auto key = messageAlbumKey(message);
    if (!key)
        return {};
    for (qsizetype i = index - 1; i >= 0 && messageAlbumKey(messages.at(i)) == key; --i) {
        const ChatMessage& earlier = messages.at(i);
        if (earlier.isDeleted)
            continue;
        if (isAlbumMedia(earlier))
            return {true, std::nullopt};
        break;
    }
    QList<ChatMessage> members{message};
    for (qsizetype i = index + 1; i < messages.size() && messageAlbumKey(messages.at(i)) == key; ++i) {
        const ChatMessage& later = messages.at(i);
        if (later.isDeleted)
            continue;
        if (!isAlbumMedia(later))
            break;
        members << later;
    }
    if (members.size() < 2)
        return {};
    return {false, members};
}

} // namespace tolvik
