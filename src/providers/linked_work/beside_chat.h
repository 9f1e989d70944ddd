#pragma once

#include "models/linked_work_views/linked_column_item.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <functional>

namespace tolvik {

// How an item opens next to the open chat: the room screen installs its
// handler; without one (or with no chat open) nothing opens beside and the
// caller goes on its own way. The state counts the items handed over.
class BesideChatOpener final : public StateNotifier<int>
{
public:
    BesideChatOpener() : StateNotifier(0) {}

    void setHandler(std::function<bool(const LinkedColumnItem&)> handler) { _handler = std::move(handler); }
    // Whether the item opened beside the chat.
    bool openBesideChat(const LinkedColumnItem& item)
    {
        if (!_handler || !_handler(item))
            return false;
        setState(state() + 1);
        return true;
    }

private:
    std::function<bool(const LinkedColumnItem&)> _handler;
};

extern const Provider<BesideChatOpener> besideChatOpenerProvider;

} // namespace tolvik
