#pragma once

#include "models/chat/rooms/chat_room.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;
struct ChatMessage;

// The route name of a thread or new chat pushed as a page of its own on a narrow window: a room's
// page like the room's, so the phone layout gives it the whole window.
inline constexpr const char* kChatNodeRouteName = "chat-node";

// What the navigator reaches outside the pane state. The window installs the
// pages (a chat node page and the threads directory page are their own
// views); each empty hook falls back to the window's chat state, keyboard and
// router, or does nothing where there is no fallback.
struct ThreadNavigatorHooks
{
    // Pushes the node page of `room` over `context`; completes when it was popped.
    std::function<QCoro::Task<void>(QPointer<QWidget> context, ChatRoom room)> pushNodePage;
    // Pushes a room's threads directory as a page; completes when it was popped.
    std::function<QCoro::Task<void>(QPointer<QWidget> context, ChatRoom room)> pushDirectoryPage;
    // Pops the top page of the context's page stack; false when there is none to pop.
    std::function<bool(QPointer<QWidget> context)> popPage;
    // Leaves the linked column item the context sits in (back to the list, or closes the column).
    std::function<void(QPointer<QWidget> context)> leaveColumnItem;
    // Switches the context's window to the chats feature at "/chats".
    std::function<void(QPointer<QWidget> context)> goToChats;
    // Selects a room as the open chat and completes with that selection.
    std::function<QCoro::Task<void>(QString roomId)> selectChat;
    std::function<void()> clearSelectedChat;
    // The room open in the primary pane, whatever the caller's scope.
    std::function<std::optional<ChatRoom>()> primarySelectedChat;
    // Ctrl or Meta is held.
    std::function<bool()> opensInPlace;
    // The context's window uses sheets (viewport below 768).
    std::function<bool(QPointer<QWidget> context)> usesSheet;
    // Taken before a wait: whether the signed-in account is still the same afterwards.
    std::function<std::function<bool()>()> accountCheck;
};

extern const Provider<ValueNotifier<std::shared_ptr<const ThreadNavigatorHooks>>> threadNavigatorHooksProvider;

// Decides where a thread or chat node opens and how it closes: a page on
// narrow windows, else by the caller's pane beside its room, in place while
// Ctrl or Meta is held, in the chat rail or in the linked column. Made on
// demand around the caller's (possibly scoped) state; keeps nothing itself.
class ThreadNavigator
{
public:
    explicit ThreadNavigator(StateContainer& state);

    [[nodiscard]] QCoro::Task<void> open(QPointer<QWidget> context, ChatRoom room,
                                         std::optional<bool> inPlace = std::nullopt);
    // Opens the pending thread of `sourceMessage` (its anchor remembered).
    [[nodiscard]] QCoro::Task<void> openNew(QPointer<QWidget> context, ChatRoom pendingThread,
                                            ChatMessage sourceMessage);
    void close(QPointer<QWidget> context, const ChatRoom& room);
    // A new conversation ("New conversation") under `room`, opened by the rules above.
    [[nodiscard]] QCoro::Task<void> openNewStandalone(QPointer<QWidget> context, QString creatorId, ChatRoom room);

    [[nodiscard]] QCoro::Task<void> openDirectory(QPointer<QWidget> context, ChatRoom room);
    [[nodiscard]] QCoro::Task<void> dockDirectory(ChatRoom room);
    void closeDirectory(QPointer<QWidget> context);

    // Puts a thread beside the room, clearing the other side items it replaces.
    void showSecondary(const ChatRoom& room);

    static QString paneName(ChatPane pane);
    // The installed hooks with the window's fallbacks filled in.
    ThreadNavigatorHooks hooks() const;

private:
    StateContainer* _state;
};

// Shows a room, or a pending node, in the chat rail; stops when the signed-in
// account changes during the selection it waits for.
[[nodiscard]] QCoro::Task<void> openChatNodeInRail(StateContainer& state, ChatRoom room);

// Lends the pages below the chat screens the thread opener above (ChatWindowHooks::openThread).
void installChatThreadOpener(StateContainer& state);

} // namespace tolvik
