#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

namespace tolvik {

class ChatDatabaseHelper;

// The signed-in account's chat cache, nullptr while signed out. It follows the window's session,
// so what reads it is rebuilt over the next account's cache. A container without a session (a
// test over a cache of its own) sets it before the readers are built.
class ChatCacheHolder final : public StateNotifier<ChatDatabaseHelper*>
{
public:
    explicit ChatCacheHolder(ChatDatabaseHelper* cache) : StateNotifier(cache) {}
    using StateNotifier::setState;
};

extern const Provider<ChatCacheHolder> chatCacheProvider;

} // namespace tolvik
