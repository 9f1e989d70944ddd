#pragma once

#include "models/chat/chat_participant.h"
#include "providers/assistant/own_assistant.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

// The own assistant's names: the one the user gave it and the one other
// people see. Empty until the assistant feature learns them.
struct OwnAssistantNames
{
    std::optional<QString> displayName;
    std::optional<QString> sharedName;

    bool operator==(const OwnAssistantNames&) const = default;
};

inline const Provider<ValueNotifier<OwnAssistantNames>> ownAssistantNamesProvider{
    "ownAssistantNamesProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<OwnAssistantNames>>(); }};

// "Wendo" while no name is known.
QString ownAssistantDefaultName();

// The own assistant as a room member (its actor id, its name for the user,
// kind agent), or none while its actor id is unknown.
extern const Computed<std::optional<ChatParticipant>> ownAssistantParticipantProvider;
// The name other people see the own assistant under.
extern const Computed<QString> ownAssistantSharedNameProvider;

} // namespace tolvik
