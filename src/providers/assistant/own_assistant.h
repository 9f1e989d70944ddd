#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

// The signed-in user's own assistant as far as this window knows it: its
// actor id, none until the assistant feature learns it.
class OwnAssistantNotifier final : public StateNotifier<std::optional<QString>>
{
public:
    OwnAssistantNotifier() : StateNotifier(std::nullopt) {}
    void setActorId(std::optional<QString> actorId) { setState(std::move(actorId)); }
    // The actor id when known; none otherwise.
    [[nodiscard]] QCoro::Task<std::optional<QString>> resolveActorId() const { co_return state(); }
};

inline const Provider<OwnAssistantNotifier> ownAssistantProvider{
    "ownAssistantProvider", [](StateContainer&) { return std::make_unique<OwnAssistantNotifier>(); }};

} // namespace tolvik
