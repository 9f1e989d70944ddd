#include "screens/chat/views/threads/thread_navigator.h"

#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/holder/chat_window_hooks.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/chat/threads/chat_thread_events.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "models/chat/rooms/pending_rooms.h"
#include "screens/chat/chat_node_view.h"
#include "screens/chat/views/threads/threads_directory.h"
#include "utils/time/clock.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "widgets/library/right_hand_pane.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/opens_in_place.h"
#include "widgets/routing/router_view.h"


namespace tolvik {

namespace {

// The hooks travel in the frame: a coroutine lambda reads its captures from
// its closure, which must outlive the selection's waits.
QCoro::Task<void> threadNavigatorSelectHeld(ThreadNavigatorHooks hooks, QString roomId)
{
    co_await hooks.selectChat(std::move(roomId));
}

Navigator* threadNavigatorPageStackOf(const QWidget* widget)
{
    for (QWidget* at = widget ? widget->parentWidget() : nullptr; at; at = at->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(at))
            return navigator;
    }
    return nullptr;
}

// The caller's page stack, else the window's root one.
Navigator* threadNavigatorStackOrRoot(const QWidget* context)
{
    Navigator* stack = threadNavigatorPageStackOf(context);
    if (!stack && context) {
        if (auto* router = context->window()->findChild<RouterView*>())
            stack = router->rootNavigator();
    }
    return stack;
}

} // namespace

const Provider<ValueNotifier<std::shared_ptr<const ThreadNavigatorHooks>>> threadNavigatorHooksProvider{
    "threadNavigatorHooksProvider", [](StateContainer&) {
        return std::make_unique<ValueNotifier<std::shared_ptr<const ThreadNavigatorHooks>>>(
            std::make_shared<const ThreadNavigatorHooks>());
    }};

ThreadNavigator::ThreadNavigator(StateContainer& state) : _state(&state) {}

QString ThreadNavigator::paneName(ChatPane pane)
{
    switch (pane) {
    case ChatPane::primary:
        return QStringLiteral("primary");
    case ChatPane::secondary:
        return QStringLiteral("secondary");
    case ChatPane::rail:
        return QStringLiteral("rail");
    case ChatPane::column:
        return QStringLiteral("column");
    case ChatPane::page:
        return QStringLiteral("page");
    }
    return QStringLiteral("primary");
}

ThreadNavigatorHooks ThreadNavigator::hooks() const
{
    ThreadNavigatorHooks hooks;
    if (const auto& installed = _state->read(threadNavigatorHooksProvider).state())
        hooks = *installed;
    StateContainer* state = _state;
    if (!hooks.selectChat) {
        hooks.selectChat = [state](QString roomId) -> QCoro::Task<void> {
            if (state->contains(chatProvider)) {
                co_await ChatNotifier::of(*state).opening().selectChat(std::move(roomId));
                co_return;
            }
            state->read(chatSelectHookProvider).selectChat(roomId);
        };
    }
    if (!hooks.clearSelectedChat) {
        hooks.clearSelectedChat = [state] {
            if (state->contains(chatProvider))
                ChatNotifier::of(*state).opening().clearSelectedChat();
        };
    }
    if (!hooks.primarySelectedChat) {
        hooks.primarySelectedChat = [state]() -> std::optional<ChatRoom> {
            if (state->contains(chatProvider))
                return ChatNotifier::of(*state).opening().currentSelectedChat();
            return std::nullopt;
        };
    }
    if (!hooks.opensInPlace)
        hooks.opensInPlace = [] { return tolvik::opensInPlace(); };
    if (!hooks.usesSheet)
        hooks.usesSheet = [](QPointer<QWidget> context) { return context && tolvik::usesSheet(context); };
    if (!hooks.popPage) {
        hooks.popPage = [](QPointer<QWidget> context) {
            Navigator* stack = threadNavigatorPageStackOf(context);
            return stack && stack->canPop() && stack->pop();
        };
    }
    if (!hooks.pushNodePage) {
        // A node page over the caller's page stack, else the window's root one.
        hooks.pushNodePage = [state](QPointer<QWidget> context, ChatRoom room) -> QCoro::Task<void> {
            Navigator* stack = threadNavigatorStackOrRoot(context);
            if (!stack)
                co_return;
            QPointer<Navigator> navigator = stack;
            auto routeId = std::make_shared<quint64>(0);
            auto* page = new ChatNodePage(*state, room, nullptr, {}, [navigator, routeId] {
                if (navigator && *routeId)
                    navigator->remove(*routeId);
            });
            // Not a queued signal wait: that would be dropped along with the page.
            Completer<> gone;
            QObject::connect(page, &QObject::destroyed, [gone]() mutable { gone.complete(); });
            *routeId = stack->push(buildAdaptiveRoute(page), QString::fromLatin1(kChatNodeRouteName));
            co_await gone.task();
        };
    }
    if (!hooks.pushDirectoryPage) {
        // The directory as a page over the caller's stack, else the window's root one.
        hooks.pushDirectoryPage = [state](QPointer<QWidget> context, ChatRoom room) -> QCoro::Task<void> {
            Navigator* stack = threadNavigatorStackOrRoot(context);
            if (!stack)
                co_return;
            QPointer<Navigator> navigator = stack;
            auto routeId = std::make_shared<quint64>(0);
            auto* page = new ThreadsDirectoryPage(*state, room, [navigator, routeId] {
                if (navigator && *routeId)
                    navigator->remove(*routeId);
            });
            Completer<> gone;
            QObject::connect(page, &QObject::destroyed, [gone]() mutable { gone.complete(); });
            *routeId = stack->push(buildAdaptiveRoute(page), QStringLiteral("threads-directory"));
            co_await gone.task();
        };
    }
    if (!hooks.goToChats) {
        hooks.goToChats = [state](QPointer<QWidget> context) {
            state->read(navigationProvider).setActiveFeature(QStringLiteral("chats"));
            if (auto* router = context ? context->window()->findChild<RouterView*>() : nullptr)
                router->go(QStringLiteral("/chats"));
        };
    }
    if (!hooks.accountCheck)
        hooks.accountCheck = [state] { return tolvik::accountCheck(*state); };
    return hooks;
}

void ThreadNavigator::showSecondary(const ChatRoom& room)
{
    _state->read(meetingDetailsProvider).setState(std::nullopt);
    _state->read(liveTranscriptPaneProvider).setState(std::nullopt);
    _state->read(roomColumnItemProvider).setState(std::nullopt);
    _state->read(secondaryChatNodeProvider).setState(room);
}

QCoro::Task<void> ThreadNavigator::open(QPointer<QWidget> context, ChatRoom room, std::optional<bool> inPlace)
{
    // Copies: the navigator may be a temporary of the caller.
    StateContainer* state = _state;
    const ThreadNavigatorHooks h = hooks();
    const ChatPane pane = state->read(chatPaneProvider).state();
    state->read(chatThreadEventsProvider).opened(room.parentRoomId, paneName(pane), room.id);
    if (room.parentRoomId)
        state->read(expandedThreadRootProvider).setState(room.rootRoomId ? room.rootRoomId : room.parentRoomId);
    const bool here = !room.isPending && inPlace.value_or(h.opensInPlace());

    if (h.usesSheet(context) || pane == ChatPane::page) {
        if (h.pushNodePage)
            co_await h.pushNodePage(context, room);
        co_return;
    }
    ThreadNavigator navigator(*state);
    switch (pane) {
    case ChatPane::primary:
        if (here)
            co_await h.selectChat(room.id);
        else
            navigator.showSecondary(room);
        co_return;
    case ChatPane::secondary: {
        const std::optional<ChatRoom> main = h.primarySelectedChat();
        if (main && main->id == room.id)
            co_return;
        const std::optional<ChatRoom> beside = state->read(secondaryChatNodeProvider).state();
        if (here || !beside || beside->isPending) {
            navigator.showSecondary(room);
            co_return;
        }
        // The thread beside moves into the main pane; the selection's visit
        // start clears the side slot at once, so the new thread goes there after it.
        QCoro::Task<void> selection = h.selectChat(beside->id);
        navigator.showSecondary(room);
        co_await std::move(selection);
        co_return;
    }
    case ChatPane::rail:
        if (here || state->read(railDraftNodeProvider).state()) {
            co_await openChatNodeInRail(*state, room);
            co_return;
        }
        h.goToChats(context);
        navigator.showSecondary(room);
        co_return;
    case ChatPane::column:
        state->read(secondaryChatNodeProvider).setState(room);
        co_return;
    case ChatPane::page:
        co_return;
    }
}

QCoro::Task<void> ThreadNavigator::openNew(QPointer<QWidget> context, ChatRoom pendingThread,
                                           ChatMessage sourceMessage)
{
    StateContainer* state = _state;
    auto& anchors = state->read(pendingThreadAnchorsProvider);
    PendingThreadAnchors next = anchors.state();
    next.insert(pendingThread.id, sourceMessage);
    anchors.setState(next);
    co_await ThreadNavigator(*state).open(std::move(context), std::move(pendingThread));
}

QCoro::Task<void> ThreadNavigator::openNewStandalone(QPointer<QWidget> context, QString creatorId, ChatRoom room)
{
    StateContainer* state = _state;
    ChatRoom pending = buildPendingStandaloneThreadRoom(creatorId, room, false, Clock::instance().now());
    co_await ThreadNavigator(*state).open(std::move(context), std::move(pending));
}

void ThreadNavigator::close(QPointer<QWidget> context, const ChatRoom& room)
{
    const ThreadNavigatorHooks h = hooks();
    const ChatPane pane = _state->read(chatPaneProvider).state();
    switch (pane) {
    case ChatPane::secondary:
        _state->read(secondaryChatNodeProvider).setState(std::nullopt);
        return;
    case ChatPane::page:
        h.popPage(context);
        return;
    case ChatPane::column:
        if (h.leaveColumnItem)
            h.leaveColumnItem(context);
        return;
    case ChatPane::rail:
        if (_state->read(railDraftNodeProvider).state()) {
            _state->read(railDraftNodeProvider).setState(std::nullopt);
            _state->read(chatRailSummonedProvider).setState(false);
            return;
        }
        break;
    case ChatPane::primary:
        break;
    }
    if (room.parentRoomId) {
        spawn(threadNavigatorSelectHeld(h, *room.parentRoomId), "thread close into parent");
        return;
    }
    if (!h.popPage(context))
        h.clearSelectedChat();
}

QCoro::Task<void> ThreadNavigator::openDirectory(QPointer<QWidget> context, ChatRoom room)
{
    StateContainer* state = _state;
    const ThreadNavigatorHooks h = hooks();
    if (h.usesSheet(context)) {
        if (h.pushDirectoryPage)
            co_await h.pushDirectoryPage(context, room);
        co_return;
    }
    co_await ThreadNavigator(*state).dockDirectory(std::move(room));
}

QCoro::Task<void> ThreadNavigator::dockDirectory(ChatRoom room)
{
    StateContainer* state = _state;
    const ThreadNavigatorHooks h = hooks();
    if (state->read(chatPaneProvider).state() != ChatPane::column) {
        const std::optional<ChatRoom> main = h.primarySelectedChat();
        if (!main || main->id != room.id)
            co_await h.selectChat(room.id);
    }
    state->read(secondaryChatNodeProvider).setState(std::nullopt);
    state->read(meetingDetailsProvider).setState(std::nullopt);
    state->read(liveTranscriptPaneProvider).setState(std::nullopt);
    state->read(roomColumnItemProvider).setState(std::nullopt);
    state->read(roomLinkedColumnHiddenProvider).setState(std::nullopt);
    state->read(threadsDirectoryOpenProvider).setState(true);
}

void ThreadNavigator::closeDirectory(QPointer<QWidget> context)
{
    const ThreadNavigatorHooks h = hooks();
    if (h.usesSheet(context)) {
        h.popPage(context);
        return;
    }
    _state->read(threadsDirectoryOpenProvider).setState(false);
    const std::optional<ChatRoom> main = h.primarySelectedChat();
    _state->read(roomLinkedColumnHiddenProvider).setState(main ? std::optional<QString>(main->id) : std::nullopt);
}

QCoro::Task<void> openChatNodeInRail(StateContainer& stateRef, ChatRoom room)
{
    StateContainer* state = &stateRef;
    const ThreadNavigatorHooks h = ThreadNavigator(*state).hooks();
    const std::function<bool()> sameAccount = h.accountCheck();
    if (room.isPending) {
        if (room.parentRoomId) {
            const std::optional<ChatRoom> main = h.primarySelectedChat();
            if (!main || main->id != *room.parentRoomId)
                co_await h.selectChat(*room.parentRoomId);
        }
        if (!sameAccount())
            co_return;
        state->read(railDraftNodeProvider).setState(room);
    } else {
        state->read(railDraftNodeProvider).setState(std::nullopt);
        const std::optional<ChatRoom> main = h.primarySelectedChat();
        if (!main || main->id != room.id)
            co_await h.selectChat(room.id);
    }
    if (sameAccount())
        state->read(chatRailSummonedProvider).setState(true);
}

void installChatThreadOpener(StateContainer& state)
{
    ChatWindowHooksHolder& holder = state.read(chatWindowHooksProvider);
    ChatWindowHooks hooks = holder.hooks();
    hooks.openThread = [](QPointer<QWidget> context, StateContainer& at, ChatRoom thread) {
        if (hasRightHandPane(context))
            spawn(openChatNodeInRail(at, std::move(thread)), "chat: open the thread in the rail");
        else
            spawn(ThreadNavigator(at).open(context, std::move(thread)), "chat: open the thread");
    };
    holder.install(std::move(hooks));
}

} // namespace tolvik
