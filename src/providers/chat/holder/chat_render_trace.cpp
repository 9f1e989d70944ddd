#include "providers/chat/holder/chat_render_trace.h"

#include "models/chat/messages/chat_message.h"
#include "services/chat/chat_trace.h"

namespace tolvik {

void traceChatRenderOnce(const ChatMessage& message)
{
    if (ChatTrace::instance().markRenderOnce(message.id))
        traceChat(QStringLiteral("render"), message.id, message.roomId);
}

} // namespace tolvik
