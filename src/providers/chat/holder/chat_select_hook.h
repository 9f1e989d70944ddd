#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// How code outside the chat state selects a room: the chat state installs its
// selectChat here. The value is the room asked for last, so a selection made
// before the chat state exists is not lost.
class ChatSelectHook final : public StateNotifier<std::optional<QString>>
{
public:
    ChatSelectHook() : StateNotifier(std::nullopt) {}

    void setHandler(std::function<void(const QString&)> handler) { _handler = std::move(handler); }
    void selectChat(const QString& roomId)
    {
        setState(roomId);
        if (_handler)
            _handler(roomId);
    }

private:
    std::function<void(const QString&)> _handler;
};

extern const Provider<ChatSelectHook> chatSelectHookProvider;

} // namespace tolvik
