#include "services/chat/chat_service.h"

namespace tolvik {

ChatSendMessageOptions sendOptionsOf(const ChatMessage& row)
{
    ChatSendMessageOptions options;
    options.senderAvatar = row.senderAvatar;
    options.fileUrl = row.fileUrl;
    options.fileName = row.fileName;
    options.fileSize = row.fileSize;
    options.replyToId = row.replyToId;
    options.mentions = row.mentions;
    options.aiContext = row.aiContext;
    options.withId = row.id;
    options.audience = row.chosenSendAudience();
    options.privateTo = row.privateTo;
    return options;
}

} // namespace tolvik
