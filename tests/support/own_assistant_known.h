#pragma once

#include "providers/assistant/own_assistant.h"
#include "providers/state/state_container.h"
#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik::test {

// Tells the window's holder who the user's assistant is, as a chat screen or
// an assistant home would, and the name the user chose for it.
inline void knowOwnAssistant(StateContainer& state, const QString& actorId,
                             const std::optional<QString>& chosenName = std::nullopt)
{
    OwnAssistantNotifier& own = state.read(ownAssistantProvider);
    own.observeActorId(actorId);
    if (chosenName)
        own.observeChosenName(actorId, Json(*chosenName), own.generation());
}

} // namespace tolvik::test
