#include "screens/chat_list/open_chat_room.h"

#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/holder/chat_window_hooks.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat_list/chat_detail_page.h"
#include "widgets/routing/router_view.h"

#include <qcoro/qcorotimer.h>

#include <QTimer>

#include <chrono>

namespace tolvik {

QCoro::Task<void> openChatRoom(QPointer<RouterView> router, StateContainer& state, QString roomId,
                               std::optional<bool> phone)
{
    state.read(navigationProvider).setActiveFeature(QStringLiteral("chats"));
    state.read(chatSelectHookProvider).selectChat(roomId);
    if (!router)
        co_return;
    const bool phoneLayout = phone.value_or(router->window()->width() < kChatPhoneLayoutMaxWidth);
    router->go(QStringLiteral("/chats"));
    if (!phoneLayout)
        co_return;
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(std::chrono::milliseconds(0));
    co_await turn;
    if (router)
        ChatDetailPage::open(*router, state, roomId);
}

void installChatRoomOpener(StateContainer& state)
{
    ChatWindowHooksHolder& holder = state.read(chatWindowHooksProvider);
    ChatWindowHooks hooks = holder.hooks();
    hooks.openRoom = [](QWidget* from, StateContainer& at, QString roomId) {
        // The router is found before the first wait, while `from` is still there.
        return openChatRoom(QPointer<RouterView>(routerViewAbove(from)), at, std::move(roomId));
    };
    holder.install(std::move(hooks));
}

} // namespace tolvik
