#include "providers/cache/chat_cache_reset.h"

#include "providers/session/account_session_provider.h"
#include "services/chat/chat_storage_reset.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"

namespace tolvik {

QCoro::Task<void> resetWindowChatCache(StateContainer& state)
{
    AccountSession& session = requireSession(state);
    co_await ChatStorageReset::resetChatCache(session.chatDatabase(), session.process().preferences,
                                              session.process().analytics);
}

} // namespace tolvik
