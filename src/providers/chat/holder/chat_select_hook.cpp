#include "providers/chat/holder/chat_select_hook.h"

namespace tolvik {

const Provider<ChatSelectHook> chatSelectHookProvider{
    "chatSelectHookProvider", [](StateContainer&) { return std::make_unique<ChatSelectHook>(); }};

} // namespace tolvik
