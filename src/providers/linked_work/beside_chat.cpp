#include "providers/linked_work/beside_chat.h"

namespace tolvik {

const Provider<BesideChatOpener> besideChatOpenerProvider{
    "besideChatOpenerProvider", [](StateContainer&) { return std::make_unique<BesideChatOpener>(); }};

} // namespace tolvik
