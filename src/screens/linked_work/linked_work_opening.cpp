#include "screens/linked_work/linked_work_opening.h"

#include "screens/linked_work/linked_column_views_install.h"

#include "models/chat/rooms/chat_room.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/hydrate_room.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/documents/open_documents.h"
#include "providers/linked_work/linked_threads.h"
#include "providers/linked_work_state/linked_opening.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "screens/work/linked_column_chat_views.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

QCoro::Task<void> openLinkedRoom(StateContainer& state, QString roomId)
{
    state.read(openDocumentsProvider).closeSecondary();
    state.read(chatRailSummonedProvider).setState(true);
    // The window's selection (the chat state's unless a window installs its own); held in the frame.
    const ThreadNavigatorHooks hooks = ThreadNavigator(state).hooks();
    co_await hooks.selectChat(std::move(roomId));
}

QCoro::Task<void> openLinkedThread(StateContainer& state, ChatRoom room)
{
    state.read(openDocumentsProvider).closeSecondary();
    co_await openChatNodeInRail(state, std::move(room));
}

QCoro::Task<void> openBarSendInRail(StateContainer& container, QString roomId)
{
    QPointer<StateContainer> state(&container);
    std::optional<ChatRoom> room = listedRoom(container.read(roomsNotifierProvider).state().chatRooms, roomId);
    if (!room)
        room = co_await hydrateRoom(container, roomId);
    if (!room || !state)
        co_return;
    if (!room->parentRoomId || room->parentRoomId->isEmpty())
        co_await openLinkedRoom(*state, room->id);
    else
        co_await openLinkedThread(*state, *room);
}

QCoro::Task<bool> openPrivateWendoThread(StateContainer& container, QString documentId)
{
    QPointer<StateContainer> state(&container);
    const std::optional<ChatRoom> thread = co_await startPrivateWendoThread(container, std::move(documentId));
    if (!thread || !state)
        co_return false;
    co_await openLinkedThread(*state, *thread);
    co_return true;
}

LinkedThreadCalls linkedThreadCallsOver(StateContainer& container)
{
    QPointer<StateContainer> state(&container);
    LinkedThreadCalls calls;
    calls.startPrivateWendoThread = [state](QString pageId, QString hint) {
        return [](QPointer<StateContainer> state, QString pageId, QString hint) -> QCoro::Task<std::optional<ChatRoom>> {
            if (!state)
                co_return std::nullopt;
            co_return co_await startPrivateWendoThread(*state, std::move(pageId), std::move(hint));
        }(state, std::move(pageId), std::move(hint));
    };
    calls.openLinkedThread = [state](const ChatRoom& room) {
        if (state)
            spawn(openLinkedThread(*state, room), "open a linked thread");
    };
    return calls;
}

void installLinkedWork(StateContainer& state)
{
    state.read(linkedThreadCallsProvider).setState(linkedThreadCallsOver(state));
    installLinkedWorkComposerHooks(state);
    installLinkedColumnViews(state);
    installLinkedColumnChatViews(state);
}

} // namespace tolvik
