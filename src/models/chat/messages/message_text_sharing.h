#pragma once

#include "models/chat/messages/chat_message.h"

#include <QList>

namespace tolvik {

// Messages read together repeat a few texts in every row (the room, the
// sender, the audience), and each text read from a row is an allocation of
// its own. Equal texts are made to share one; values stay equal.
void shareRepeatedTexts(QList<ChatMessage>& messages);

} // namespace tolvik
