#pragma once

#include "models/chat/messages/chat_message.h"
#include "utils/json/json_fwd.h"

#include <QString>

namespace tolvik {

// A reaction map of any value the server or an inbox event sends: only an
// object counts; each entry keeps the text ids of its list, and entries left
// with none are dropped. Text, numbers and absent values give an empty map.
MessageReactions parseReactionMap(const Json& value);

// The map after `userId` toggles `emoji`: the user is taken out of the
// emoji's list and, when adding, put back at its end; an emptied emoji goes.
// The input is left as it is.
MessageReactions toggledReaction(const MessageReactions& reactions, const QString& emoji, const QString& userId,
                                 bool add);

} // namespace tolvik
