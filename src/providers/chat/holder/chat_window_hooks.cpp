#include "providers/chat/holder/chat_window_hooks.h"

#include "providers/state/state_container.h"

namespace tolvik {

const Provider<ChatWindowHooksHolder> chatWindowHooksProvider{
    "chatWindowHooksProvider", [](StateContainer&) { return std::make_unique<ChatWindowHooksHolder>(); }};

QCoro::Task<void> openRoomFrom(QWidget* from, StateContainer& state, QString roomId)
{
    // A copy: the hooks may be installed again while the room opens.
    const auto open = state.read(chatWindowHooksProvider).hooks().openRoom;
    if (open)
        co_await open(from, state, std::move(roomId));
}

void openThreadFrom(QPointer<QWidget> context, StateContainer& state, const ChatRoom& thread)
{
    const auto open = state.read(chatWindowHooksProvider).hooks().openThread;
    if (open)
        open(std::move(context), state, thread);
}

} // namespace tolvik
