// The transcript's thread rows: under or instead of their head messages, the
// aside marker, the run map they shape, and reactions from rows.
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat/room_side_slot.h"

#include "core/chat/chat_wire_readers.h"
#include "core/chat/thread_reference.h"
#include "core/links/internal_links.h"
#include "models/agents/agent_delegation.h"
#include "models/chat/threads/thread_titles.h"
#include "models/release/release_card.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/sends/message_commands.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_link_hooks.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "utils/async/spawn.h"
#include "widgets/chat/transcript/aside_marker.h"
#include "widgets/chat/threads/thread_row_view.h"
#include "widgets/routing/router_view.h"

#include <utility>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// The thread a message's metadata points at: its delegation's, else its reference's.
std::optional<QString> listThreadsReferencedId(const ChatMessage& message)
{
    const Json* metadata = message.metadata ? &*message.metadata : nullptr;
    if (const std::optional<AgentDelegation> delegation = AgentDelegation::fromMetadata(metadata))
        if (delegation->threadRoomId && !delegation->threadRoomId->isEmpty())
            return delegation->threadRoomId;
    if (const std::optional<ThreadReference> reference = ThreadReference::fromMetadata(metadata))
        if (!reference->threadRoomId.isEmpty())
            return reference->threadRoomId;
    return std::nullopt;
}

RoomsById listThreadsReferencedRooms(const QList<ChatMessage>& messages, const ChatRoomList& allRooms)
{
    QSet<QString> wanted;
    for (const ChatMessage& message : messages)
        if (const std::optional<QString> id = message.metadata ? listThreadsReferencedId(message) : std::nullopt)
            wanted.insert(*id);
    // Looked up, not walked: this runs on every arrival in the open room. A room listed twice
    // reads as its last copy.
    RoomsById rooms;
    for (const QString& id : std::as_const(wanted)) {
        qsizetype last = -1;
        for (qsizetype at = allRooms.indexOf(id); at >= 0; at = allRooms.indexOf(id, at + 1))
            last = at;
        if (last >= 0)
            rooms.insert(id, allRooms.at(last));
    }
    return rooms;
}

// Release cards draw their own work rows, so they never get a thread row.
bool listThreadsSkipsForRelease(const ChatMessage& message)
{
    return (message.messageType == MessageType::system || isAgentActor(message.actorKind))
        && ReleaseCardData::fromMetadata(message.metadata).has_value();
}

// A listed room first, else the one-room holder's copy.
std::optional<ChatRoom> listThreadsFindRoom(StateContainer& state, const QString& roomId)
{
    if (const ChatRoom* room = state.read(allRoomsProvider).state().find(roomId))
        return *room;
    return state.read(roomByIdProvider(roomId)).state();
}

} // namespace

QWidget* makeDefaultThreadRow(const ThreadRowRequest& request)
{
    const RowThread& row = request.thread;
    if (row.pullRequest)
        return makePullRequestRow(*row.pullRequest, request.runHead);
    if (!request.state)
        return nullptr;
    if (!row.sharedItem)
        return makeHeadThreadRow(*request.state, request.message, request.runHead, row.thread, row.reference,
                                 request.onOpen);
    return new ItemThreadRow(*request.state, request.message, *row.sharedItem, request.room, request.runHead,
                             row.drawn == ThreadRowDrawn::under, request.actions);
}

void MessageListView::watchThreadRows()
{
    // Redraw only when a listed message's thread or a referenced thread room
    // comes, goes or changes its id, or an aside does.
    const auto recheck = [this] {
        // Whatever changed, thread rows worked out before no longer stand.
        ++_threadInputsEpoch;
        const QString key = threadRowsKey();
        if (key == _threadRowsKey)
            return;
        _threadRowsKey = key;
        if (_in.messages.isEmpty())
            return;
        rebuildPlan();
        redrawLiveRows();
    };
    listen(_state.read(threadsBySourceMessageProvider), this, [recheck](const RoomsByMessage&) { recheck(); });
    listen(_state.read(asidesByMessageProvider), this, [recheck](const RoomsByMessage&) { recheck(); });
    listen(_state.read(allRoomsProvider), this, [recheck](const ChatRoomList&) { recheck(); });
    _recheckThreadRows = recheck;
}

bool MessageListView::itemDiscussionShown(const SharedItemRef& item)
{
    if (!_watchingSharedItems) {
        // Only lists that share items read the store, and then follow it and the cached replies.
        _watchingSharedItems = true;
        const auto recheck = _recheckThreadRows;
        listen(_state.read(sharedItemsProvider), this, [recheck](const SharedItemsMap&) {
            if (recheck)
                recheck();
        });
        listen(_state.read(messageCacheNotifierProvider), this, [recheck](const MessageCacheState&) {
            if (recheck)
                recheck();
        });
    }
    const std::optional<ChatRoom> discussion =
        itemDiscussionRoom(_state.read(sharedItemsProvider).state(), item, _state.read(allRoomsProvider).state());
    return itemDiscussionStarted(_state, discussion);
}

RoomThreadRowActions MessageListView::threadRowActions()
{
    RoomThreadRowActions actions;
    QPointer<MessageListView> self(this);
    actions.openTask = _context->contentActions.openTask;
    if (!actions.openTask)
        actions.openTask = [self](const QString& taskId) {
            if (self)
                self->openItemOutside(true, taskId);
        };
    actions.openDocument = _context->contentActions.openDocument;
    if (!actions.openDocument)
        actions.openDocument = [self](const QString& documentId) {
            if (self)
                self->openItemOutside(false, documentId);
        };
    QPointer<StateContainer> state(&_state);
    QPointer<QWidget> context(this);
    actions.openThread = [state, context](const ChatRoom& room) {
        if (state)
            spawn(ThreadNavigator(*state).open(context, room), "open an item's discussion");
    };
    actions.openMeetingDetails = [state, context](const QString& meetingId) {
        if (!state)
            return;
        const std::shared_ptr<const RoomSideViews> views = state->read(roomSideViewsProvider).state();
        if (views && views->openMeetingDetails)
            views->openMeetingDetails(context.data(), *state, meetingId);
    };
    actions.openRoom = [state, context](const ChatRoom& room) {
        if (!state)
            return;
        // The chats feature shows the room; the window's own hooks pick the pane.
        const ThreadNavigatorHooks hooks = ThreadNavigator(*state).hooks();
        if (hooks.goToChats)
            hooks.goToChats(context);
        spawn(hooks.selectChat(room.id), "open an item's discussion room");
    };
    return actions;
}

QString MessageListView::threadRowsKey()
{
    const RoomsByMessage& threads = _state.read(threadsBySourceMessageProvider).state();
    const RoomsByMessage& asides = _state.read(asidesByMessageProvider).state();
    QStringList parts;
    QSet<QString> referenced;
    for (const ChatMessage& message : std::as_const(_in.messages)) {
        if (const auto thread = threads.constFind(message.id); thread != threads.constEnd())
            parts.append(message.id + QLatin1Char(':') + thread->id);
        if (const auto aside = asides.constFind(message.id); aside != asides.constEnd())
            parts.append(message.id + QStringLiteral(":aside:") + aside->id);
        if (const std::optional<QString> id = listThreadsReferencedId(message))
            referenced.insert(*id);
        if (const std::optional<SharedItemRef> item = sharedItemOf(message);
            item && item->type != SharedItemType::meeting)
            parts.append(message.id + QStringLiteral(":item:")
                         + QLatin1Char(itemDiscussionShown(*item) ? '1' : '0'));
    }
    // The referenced rooms listed (and how often), looked up: this runs on every change to any room.
    const ChatRoomList& listed = _state.read(allRoomsProvider).state();
    QStringList rooms;
    for (const QString& id : std::as_const(referenced)) {
        if (const qsizetype copies = listed.countOf(id))
            rooms.append(copies == 1 ? id : id + QLatin1Char('*') + QString::number(copies));
    }
    rooms.sort();
    return parts.join(QLatin1Char(',')) + QLatin1Char('|') + rooms.join(QLatin1Char(','));
}

void MessageListView::computeThreadRowsDrawn()
{
    _threadRowsDrawn.clear();
    const RoomsByMessage& threads = _state.read(threadsBySourceMessageProvider).state();
    const RoomsById rooms = listThreadsReferencedRooms(_in.messages, _state.read(allRoomsProvider).state());
    // Read-only walk: a plain range-for would detach the list shared with the caller.
    for (const ChatMessage& message : std::as_const(_in.messages)) {
        // Without metadata a message draws a thread row only for a thread started from it.
        if (!message.metadata && !threads.contains(message.id))
            continue;
        if (listThreadsSkipsForRelease(message))
            continue;
        const RowThread row = rowThread(message, _in.room, threads, rooms);
        if (row.drawn == ThreadRowDrawn::none)
            continue;
        // A task or document drawn under its message counts only once its discussion has a reply.
        if (row.sharedItem && row.drawn == ThreadRowDrawn::under && row.sharedItem->type != SharedItemType::meeting
            && !itemDiscussionShown(*row.sharedItem))
            continue;
        _threadRowsDrawn.insert(message.id, row.drawn);
    }
}

QWidget* MessageListView::threadedPartOf(const ChatMessage& message, bool runHead, bool& bodyShown)
{
    bodyShown = true;
    const RoomsByMessage& threads = _state.read(threadsBySourceMessageProvider).state();
    RoomsByMessage threadMap;
    if (const auto own = threads.constFind(message.id); own != threads.constEnd())
        threadMap.insert(message.id, *own);
    RoomsById roomMap;
    const std::optional<QString> referencedId = listThreadsReferencedId(message);
    if (referencedId)
        if (const std::optional<ChatRoom> referenced = listThreadsFindRoom(_state, *referencedId))
            roomMap.insert(referenced->id, *referenced);
    const std::optional<ThreadReference> reference =
        ThreadReference::fromMetadata(message.metadata ? &*message.metadata : nullptr);
    if (reference && reference->kind == ThreadReferenceKind::pointer && referencedId && roomMap.contains(*referencedId)) {
        const std::optional<QString> source = roomMap.value(*referencedId).sourceMessageId;
        if (source)
            if (const auto sourced = threads.constFind(*source); sourced != threads.constEnd())
                threadMap.insert(*source, *sourced);
    }
    if (reference && reference->kind == ThreadReferenceKind::pointer && _planned.idsInList.isEmpty()) {
        // Only pointer rows ask, so the set is made at the first of them.
        _planned.idsInList.reserve(_planned.messages.size());
        for (const ChatMessage& listed : std::as_const(_planned.messages))
            _planned.idsInList.insert(listed.id);
    }
    if (pointerRepeatsRow(message, _planned.idsInList, threadMap, roomMap)) {
        bodyShown = false;
        return nullptr;
    }

    QWidget* threadRow = nullptr;
    if (!ReleaseCardData::fromMessage(message)) {
        const RowThread row = rowThread(message, _in.room, threadMap, roomMap);
        if (row.drawn == ThreadRowDrawn::instead && rowThreadHidesMessage(message, row)) {
            bodyShown = false;
            return nullptr;
        }
        if (row.drawn != ThreadRowDrawn::none) {
            ThreadRowRequest request;
            request.message = message;
            request.room = _in.room;
            request.thread = row;
            request.runHead = row.drawn == ThreadRowDrawn::instead && runHead;
            request.state = &_state;
            request.actions = threadRowActions();
            QPointer<StateContainer> state(&_state);
            QPointer<QWidget> context(this);
            const std::optional<ChatRoom> known = row.thread;
            const std::optional<QString> threadId = row.threadId;
            if (known || threadId) {
                request.onOpen = [state, context, known, threadId] {
                    if (!state)
                        return;
                    std::optional<ChatRoom> room = known;
                    if (!room && threadId)
                        room = listThreadsFindRoom(*state, *threadId);
                    if (room)
                        spawn(ThreadNavigator(*state).open(context, *room), "open a thread from its row");
                };
            }
            const ThreadRowFactory& factory = _in.threadRowFactory;
            threadRow = factory ? factory(request) : makeDefaultThreadRow(request);
            bodyShown = row.drawn == ThreadRowDrawn::under;
        }
    }

    const RoomsByMessage& asides = _state.read(asidesByMessageProvider).state();
    const auto aside = asides.constFind(message.id);
    if (aside == asides.constEnd() || aside->id == _in.room.id)
        return threadRow;
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("threadedRowPart"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (threadRow)
        layout->addWidget(threadRow);
    QPointer<StateContainer> state(&_state);
    QPointer<QWidget> context(this);
    const ChatRoom asideRoom = *aside;
    auto* marker = new AsideMarker;
    QObject::connect(marker, &AsideMarker::tapped, marker, [state, context, asideRoom] {
        if (state)
            spawn(ThreadNavigator(*state).open(context, asideRoom), "open an aside");
    });
    layout->addWidget(marker);
    return column;
}

void MessageListView::openItemOutside(bool task, const QString& id)
{
    if (task) {
        const auto& open = _state.read(taskLinkHooksProvider).hooks().openTaskFromChat;
        if (open && open(this, id))
            return;
    }
    _state.read(navigationProvider).setActiveFeature(task ? QStringLiteral("tasks") : QStringLiteral("documents"));
    if (RouterView* router = window() ? window()->findChild<RouterView*>() : nullptr)
        router->go(task ? taskRoute(id) : documentRoute(id));
}

void MessageListView::handleReaction(const ChatMessage& message, const QString& emoji)
{
    spawn(ChatNotifier::of(_state).actions().messageCommands().toggleReaction(message, emoji), "toggle a reaction");
}

} // namespace tolvik
