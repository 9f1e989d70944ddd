#include "screens/chat_list/chat_sidebar_views.h"

#include "providers/state/state_container.h"

namespace tolvik {

const Provider<ValueNotifier<std::shared_ptr<const ChatSidebarViews>>> chatSidebarViewsProvider{
    "chatSidebarViewsProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const ChatSidebarViews>>>(nullptr);
    }};

} // namespace tolvik
