#pragma once

namespace tolvik {

struct ChatMessage;

// Traces a message's first drawing in this process ("render"); later drawings are not traced.
void traceChatRenderOnce(const ChatMessage& message);

} // namespace tolvik
