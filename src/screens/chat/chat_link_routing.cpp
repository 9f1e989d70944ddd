#include "screens/chat/chat_link_routing.h"

#include "core/computers/terminal_routes.h"
#include "core/links/internal_links.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/documents/open_documents.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_document_panel.h"
#include "screens/chat/room_side_slot.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "widgets/chat/transcript/message_row_layout.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/routing/navigator.h"
#include "widgets/routing/router_view.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(lcChatLinks, "tolvik.chat.links")

// For coroutines: the logging macro's holder type has no linkage to keep in a frame.
void chatLinkTrace(const QString& text)
{
    qCDebug(lcChatLinks).noquote() << text;
}

RouterView* chatLinkRouterOf(const QWidget* context)
{
    return context && context->window() ? context->window()->findChild<RouterView*>() : nullptr;
}

// The window's own container: items beside a room belong to the window, not a node's scope.
StateContainer& chatLinkWindowState(StateContainer& state)
{
    StateContainer* at = &state;
    while (at->parentScope())
        at = at->parentScope();
    return *at;
}

void chatLinkGo(QPointer<RouterView> router, const QString& route)
{
    if (!router)
        return;
    try {
        router->go(route);
        qCDebug(lcChatLinks).noquote() << "[CHATLINK] navigated to" << route;
    } catch (const std::exception& error) {
        qCDebug(lcChatLinks).noquote() << "[CHATLINK] navigation error:" << error.what();
    }
}

QCoro::Task<void> chatLinkDocumentOverChat(QPointer<StateContainer> state, QString documentId,
                                           QPointer<Navigator> navigator, QPointer<RouterView> router,
                                           QPointer<SnackBarHost> messenger, bool narrow)
{
    std::optional<Document> document;
    try {
        document = co_await state->read(documentProvider).read(documentId);
        if (!document)
            chatLinkTrace(QStringLiteral("[CHATLINK] getDocument returned null"));
    } catch (const std::exception& error) {
        chatLinkTrace(QStringLiteral("[CHATLINK] getDocument failed: ") + QString::fromUtf8(error.what()));
    }
    if (!state || !navigator)
        co_return;
    if (document) {
        const ChatLinkViews& views = state->read(chatLinkViewsProvider).hooks();
        auto routeId = std::make_shared<quint64>(0);
        auto close = [navigator, routeId] {
            if (navigator && *routeId)
                navigator->remove(*routeId);
        };
        QWidget* page = views.documentViewer ? views.documentViewer(*state, *document, close)
                                             : new ChatDocumentPanel(*state, document->id, {}, close, false);
        Completer<> gone;
        QObject::connect(page, &QObject::destroyed, [gone]() mutable { gone.complete(); });
        *routeId = navigator->push(buildAdaptiveRoute(page), QStringLiteral("DocumentViewerScreen"));
        chatLinkTrace(QStringLiteral("[CHATLINK] pushed DocumentViewerScreen over chat"));
        co_await gone.task();
        co_return;
    }
    if (narrow) {
        if (messenger) {
            SnackBarRequest notice;
            notice.text = QStringLiteral("Couldn't open this document.");
            notice.durationMs = 4000;
            messenger->show(notice);
        }
        co_return;
    }
    state->read(navigationProvider).setActiveFeature(QStringLiteral("documents"));
    if (navigator->canPop())
        navigator->pop();
    chatLinkGo(router, documentRoute(documentId));
}

// Leaves the chat for a route: a document goes over the chat first when a
// chat page is pushed or the window uses sheets.
void chatLinkLeaveFor(StateContainer& state, QWidget* context, const QString& route,
                      const std::optional<QString>& feature, const std::optional<QString>& documentId = std::nullopt)
{
    const ThreadNavigatorHooks hooks = ThreadNavigator(state).hooks();
    QPointer<RouterView> router = chatLinkRouterOf(context);
    QPointer<Navigator> navigator = chatLinkNavigatorOf(context);
    const bool canPop = navigator && navigator->canPop();
    const bool sheets = hooks.usesSheet(context);
    qCDebug(lcChatLinks).noquote() << "[CHATLINK] match target=" + route + " canPop=" + (canPop ? "true" : "false");
    if (documentId && (canPop || sheets)) {
        QPointer<SnackBarHost> messenger = sheets ? SnackBarHost::forWidget(context) : nullptr;
        spawn(chatLinkDocumentOverChat(&chatLinkWindowState(state), *documentId, navigator, router, messenger, sheets),
              "open a document over the chat");
        return;
    }
    if (feature)
        state.read(navigationProvider).setActiveFeature(*feature);
    if (canPop) {
        navigator->pop();
        qCDebug(lcChatLinks) << "[CHATLINK] popped pushed chat";
    } else {
        hooks.clearSelectedChat();
        qCDebug(lcChatLinks) << "[CHATLINK] no pushed route; cleared selectedChat";
    }
    chatLinkGo(router, route);
}

} // namespace

// The page stack the context sits in, else its window's root one.
Navigator* chatLinkNavigatorOf(const QWidget* context)
{
    for (QWidget* at = context ? context->parentWidget() : nullptr; at; at = at->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(at))
            return navigator;
    }
    if (RouterView* router = context && context->window() ? context->window()->findChild<RouterView*>() : nullptr)
        return router->rootNavigator();
    return nullptr;
}

const Provider<ChatLinkViewsHolder> chatLinkViewsProvider{
    "chatLinkViewsProvider", [](StateContainer&) { return std::make_unique<ChatLinkViewsHolder>(); }};

bool routeInAppFromChat(StateContainer& state, QWidget* context, const QString& link)
{
    const std::optional<InternalLinkTarget> target = parseInternalLink(link);
    if (!target) {
        const std::optional<QString> code = enrollmentCodeFromLink(link);
        if (!code)
            return false;
        chatLinkLeaveFor(state, context, enrollRoute(*code), QStringLiteral("settings"));
        return true;
    }
    switch (target->kind) {
    case InternalLinkKind::Meeting:
        chatLinkLeaveFor(state, context, codeRoute(QStringLiteral("/meet"), target->id), std::nullopt);
        return true;
    case InternalLinkKind::Share:
        chatLinkLeaveFor(state, context, codeRoute(QStringLiteral("/share"), target->id), std::nullopt);
        return true;
    case InternalLinkKind::CallInvite:
        return false;
    case InternalLinkKind::Document:
        openDocumentFromChat(state, context, target->id);
        return true;
    case InternalLinkKind::Task:
        // A terminal of the task goes to the task page with that terminal open, never beside the chat.
        if (const std::optional<QString> terminal = terminalIdFromLink(link)) {
            chatLinkLeaveFor(state, context, taskTerminalPath(target->id, *terminal), QStringLiteral("tasks"));
            return true;
        }
        openTaskLinkFromChat(state, context, target->id);
        return true;
    }
    return false;
}

void openDocumentFromChat(StateContainer& state, QWidget* context, const QString& documentId)
{
    const QString id = documentId.trimmed();
    if (id.isEmpty())
        return;
    if (openBesideChat(state, context, {LinkedColumnItemKind::document, id}))
        return;
    chatLinkLeaveFor(state, context, documentRoute(id), QStringLiteral("documents"), id);
}

void openTaskLinkFromChat(StateContainer& state, QWidget* context, const QString& taskId)
{
    const QString id = taskId.trimmed();
    if (id.isEmpty())
        return;
    if (openBesideChat(state, context, {LinkedColumnItemKind::task, id}))
        return;
    if (ThreadNavigator(state).hooks().usesSheet(context) && state.read(chatLinkViewsProvider).hooks().taskEditor) {
        spawn(pushTaskOverChat(chatLinkNavigatorOf(context), chatLinkWindowState(state), id), "push a task over the chat");
        return;
    }
    chatLinkLeaveFor(state, context, taskRoute(id), QStringLiteral("tasks"));
}

bool openBesideChat(StateContainer& state, QWidget* context, const LinkedColumnItem& item)
{
    const ThreadNavigatorHooks hooks = ThreadNavigator(state).hooks();
    const bool inPlace = hooks.opensInPlace();
    // A linked-work column around the chat takes the item first.
    const auto column = state.read(chatLinkViewsProvider).hooks().openInLinkedColumn;
    if (column && column(context, item, inPlace))
        return true;
    if (inPlace)
        return false;
    if (hooks.usesSheet(context) || !ChatPaneHost::encloses(context))
        return false;
    const std::optional<ChatRoom> room = state.read(selectedChatProvider).state();
    if (!room)
        return false;
    // A schedule panel docked for the room must not be covered.
    if (const auto& docked = state.read(dockedSchedulePanelProvider).state(); docked && docked->roomId == room->id)
        return false;
    StateContainer& window = chatLinkWindowState(state);
    switch (state.read(chatPaneProvider).state()) {
    case ChatPane::primary:
        openInRoomColumn(window, room->id, item);
        return true;
    case ChatPane::secondary: {
        if (room->isPending)
            return false;
        // The thread becomes the open chat first; its column then holds the item.
        QPointer<StateContainer> guard(&window);
        const QString threadId = room->id;
        const LinkedColumnItem value = item;
        auto select = hooks.selectChat;
        auto check = hooks.accountCheck();
        spawn(
            [](QPointer<StateContainer> windowState, decltype(select) choose, std::function<bool()> same,
               QString thread, LinkedColumnItem shown) -> QCoro::Task<void> {
                co_await choose(thread);
                if (!windowState || !same())
                    co_return;
                openInRoomColumn(*windowState, thread, shown);
            }(guard, select, check, threadId, value),
            "open beside a thread");
        return true;
    }
    case ChatPane::rail:
    case ChatPane::column:
    case ChatPane::page:
        return false;
    }
    return false;
}

void openInRoomColumn(StateContainer& state, const QString& roomId, const LinkedColumnItem& item)
{
    state.read(secondaryChatNodeProvider).setState(std::nullopt);
    state.read(meetingDetailsProvider).setState(std::nullopt);
    if (const auto& live = state.read(liveTranscriptPaneProvider).state(); live && live->roomId == roomId)
        state.read(liveTranscriptPaneProvider).setState(std::nullopt);
    if (const auto& notes = state.read(meetingNotepadProvider).state(); notes && notes->roomId == roomId)
        state.read(meetingNotepadProvider).setState(std::nullopt);
    state.read(roomLinkedColumnHiddenProvider).setState(std::nullopt);
    // The directory stays docked underneath and shows when the item closes.
    state.read(threadsDirectoryOpenProvider).setState(true);
    state.read(roomColumnItemProvider).setState(RoomColumnItem{item, roomId});
}

void openLiveTranscriptBesideRoom(StateContainer& state, const QString& roomId, const ChatMessage& callMessage)
{
    auto& live = state.read(liveTranscriptPaneProvider);
    if (live.state() && live.state()->roomId == roomId && live.state()->row.id == callMessage.id)
        return;
    std::optional<MeetingNotepadEntry> back;
    auto& notes = state.read(meetingNotepadProvider);
    if (notes.state() && notes.state()->roomId == roomId) {
        back = notes.state();
        notes.setState(std::nullopt);
    }
    live.setState(LiveTranscriptEntry{roomId, callMessage, std::move(back)});
}

namespace {

std::optional<QString> callLinkRoomOf(StateContainer& state, const ChatMessage& callMessage)
{
    if (callMessage.roomId && !callMessage.roomId->isEmpty())
        return callMessage.roomId;
    if (const std::optional<ChatRoom> selected = state.read(selectedChatProvider).state())
        return selected->id;
    return std::nullopt;
}

// A call link's page over its context: a narrow window, no room selected, or (for the
// transcript) Ctrl or Meta held. False: it opens beside the room.
bool callLinkOpensAsPage(StateContainer& state, QWidget* context, bool inPlaceCounts)
{
    if (!context)
        return false;
    const ThreadNavigatorHooks hooks = ThreadNavigator(state).hooks();
    if (inPlaceCounts && hooks.opensInPlace && hooks.opensInPlace())
        return true;
    if (hooks.usesSheet ? hooks.usesSheet(context) : usesSheet(context))
        return true;
    return !state.read(selectedChatProvider).state().has_value();
}

} // namespace

void openCallTranscript(StateContainer& state, const ChatMessage& callMessage, QWidget* context)
{
    if (callLinkOpensAsPage(state, context, true)) {
        const std::shared_ptr<const RoomSideViews> views = state.read(roomSideViewsProvider).state();
        if (views && views->pushCallTranscript) {
            views->pushCallTranscript(context, state, callMessage);
            return;
        }
    }
    if (const std::optional<QString> roomId = callLinkRoomOf(state, callMessage))
        openLiveTranscriptBesideRoom(state, *roomId, callMessage);
}

void showMeetingNotepad(StateContainer& state, const ChatMessage& callMessage, QWidget* context)
{
    if (callLinkOpensAsPage(state, context, false)) {
        const std::shared_ptr<const RoomSideViews> views = state.read(roomSideViewsProvider).state();
        if (views && views->pushMeetingNotepad) {
            views->pushMeetingNotepad(context, state, callMessage);
            return;
        }
    }
    const std::optional<QString> roomId = callLinkRoomOf(state, callMessage);
    if (!roomId)
        return;
    state.read(secondaryChatNodeProvider).setState(std::nullopt);
    state.read(threadsDirectoryOpenProvider).setState(false);
    state.read(meetingDetailsProvider).setState(std::nullopt);
    state.read(liveTranscriptPaneProvider).setState(std::nullopt);
    if (const auto& linked = state.read(roomColumnItemProvider).state(); linked && linked->roomId == *roomId)
        state.read(roomColumnItemProvider).setState(std::nullopt);
    state.read(meetingNotepadProvider).setState(MeetingNotepadEntry{*roomId, callMessage});
}

bool liveTranscriptBack(StateContainer& state)
{
    auto& live = state.read(liveTranscriptPaneProvider);
    if (!live.state() || !live.state()->back)
        return false;
    const MeetingNotepadEntry notepad = *live.state()->back;
    state.read(meetingNotepadProvider).setState(notepad);
    live.setState(std::nullopt);
    return true;
}

QCoro::Task<void> pushTaskOverChat(QPointer<Navigator> navigator, StateContainer& state, QString taskId)
{
    const auto& editor = state.read(chatLinkViewsProvider).hooks().taskEditor;
    if (!navigator || !editor)
        co_return;
    auto routeId = std::make_shared<quint64>(0);
    QWidget* page = editor(state, taskId, [navigator, routeId] {
        if (navigator && *routeId)
            navigator->remove(*routeId);
    });
    Completer<> gone;
    QObject::connect(page, &QObject::destroyed, [gone]() mutable { gone.complete(); });
    *routeId = navigator->push(buildAdaptiveRoute(page), QStringLiteral("task-over-chat"));
    co_await gone.task();
}

void installChatLinkRouting(MessageListView& list, StateContainer& state, bool primary)
{
    QPointer<StateContainer> container(&state);
    QPointer<QWidget> context(&list);
    MessageContentActions& actions = list.bubbleContext().contentActions;
    actions.routeInApp = [container, context](const QString& link) {
        return container && context && routeInAppFromChat(*container, context, link);
    };
    actions.openTask = [container, context](const QString& taskId) {
        if (container && context)
            openTaskLinkFromChat(*container, context, taskId);
    };
    actions.openDocument = [container, context](const QString& documentId) {
        if (container && context)
            openDocumentFromChat(*container, context, documentId);
    };
    actions.openEntityDraft = [container, context](const QString& draftId, const QString& entityId) {
        if (!container || !context)
            return;
        if (const auto open = container->read(chatLinkViewsProvider).hooks().entityDraft)
            open(*container, context, draftId, entityId);
    };
    actions.openThread = [container, context](const ChatRoom& room) {
        if (container && context)
            spawn(ThreadNavigator(*container).open(context, room), "open a sub-agent's thread");
    };
    // The rail's room screen is a primary screen too, but nothing opens beside it.
    if (!primary || state.read(chatPaneProvider).state() != ChatPane::primary)
        return;
    BesideChatOpener& opener = state.read(besideChatOpenerProvider);
    // Once the screen is gone its handler opens nothing; a later primary screen installs its own.
    opener.setHandler([container, context](const LinkedColumnItem& item) {
        return container && context && openBesideChat(*container, context, item);
    });
}

void openDocumentPage(StateContainer& state, QWidget* context, const QString& documentId)
{
    state.read(navigationProvider).setActiveFeature(QStringLiteral("documents"));
    chatLinkGo(chatLinkRouterOf(context), documentRoute(documentId));
}

} // namespace tolvik
