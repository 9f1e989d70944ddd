#include "providers/chat/holder/chat_cache_provider.h"

#include "providers/session/account_session_provider.h"
#include "services/session/account_session.h"

namespace tolvik {

const Provider<ChatCacheHolder> chatCacheProvider{"chatCacheProvider", [](StateContainer& container) {
    AccountSession* session = sessionOf(container);
    return std::make_unique<ChatCacheHolder>(session ? &session->chatDatabase() : nullptr);
}};

} // namespace tolvik
