// The transcript's thread rows that read the chat state: a thread room's row,
// the row of a head message, a pull request's and a shared item's.
#include "screens/chat/views/threads/room_thread_rows.h"

#include "core/chat/entity_mention.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/messages/message_placements.h"
#include "models/chat/rooms/seat_floor_rules.h"
#include "models/chat/threads/thread_derivations.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "models/user/presence_line_text.h"
#include "utils/time/clock.h"
#include "widgets/chat/threads/pull_request_thread_row.h"
#include "widgets/chat/threads/thread_row_view.h"

#include <QResizeEvent>
#include <QTimer>

#include <utility>

namespace tolvik {

namespace {

QList<ChatParticipant> roomThreadRowsRoster(StateContainer& state, const ChatRoom& thread)
{
    QList<ChatParticipant> roster = state.read(chatParticipantsByRoomProvider(thread.id)).state();
    if (roster.isEmpty() && thread.parentRoomId)
        roster = state.read(chatParticipantsByRoomProvider(*thread.parentRoomId)).state();
    return roster;
}

// Typists found in the roster, by name; those not found are left out.
QStringList roomThreadRowsTypingNames(const QStringList& typingIds, const QList<ChatParticipant>& roster)
{
    QStringList names;
    for (const QString& id : typingIds)
        for (const ChatParticipant& person : roster)
            if (person.id == id && !person.name.trimmed().isEmpty()) {
                names.append(person.name.trimmed());
                break;
            }
    return names;
}

ThreadSenderLabels roomThreadRowsLabels(const QList<ChatParticipant>& roster)
{
    const auto nameOf = [roster](const QString& id, const QString& stored) {
        for (const ChatParticipant& person : roster)
            if (!id.isEmpty() && person.id == id && !person.name.trimmed().isEmpty())
                return person.name.trimmed();
        return stored.trimmed();
    };
    ThreadSenderLabels labels;
    labels.roomSender = [nameOf](const ChatRoom& room) {
        return nameOf(room.lastMessageSenderId.value_or(QString()), room.lastMessageSender.value_or(QString()));
    };
    labels.replySender = [nameOf](const QString& id, const QString& stored, bool) { return nameOf(id, stored); };
    return labels;
}

ChatRoom roomThreadRowsCurrent(StateContainer& state, const ChatRoom& room)
{
    if (const ChatRoom* listed = state.read(allRoomsProvider).state().find(room.id))
        return *listed;
    return room;
}

// The row for `inputs`; a tap on it runs `open`, and without one the row opens nothing.
ThreadRow* roomThreadRowsBound(ThreadRowInputs inputs, std::function<void()> open)
{
    inputs.opens = static_cast<bool>(open);
    auto* row = new ThreadRow(std::move(inputs));
    if (open)
        QObject::connect(row, &ThreadRow::openRequested, row, std::move(open));
    return row;
}

QWidget* roomThreadRowsBuildRoomRow(StateContainer& state, const ThreadRoomRowSpec& spec, const ChatRoom& given,
                                    const ChatMessage& head, std::function<void()> open)
{
    ThreadRoomRowFacts facts;
    facts.thread = roomThreadRowsCurrent(state, given);
    facts.head = head;
    facts.cached = state.read(cachedMessagesForChatProvider(given.id)).state().items;
    const ChatRoom& thread = facts.thread;
    facts.rooms = roomsOnParentLinks(state.read(allRoomsProvider).state(),
                                     {thread.id, thread.parentRoomId, thread.rootRoomId, head.roomId});
    const std::optional<ChatRoom>& beside = state.read(secondaryChatNodeProvider).state();
    facts.open = beside && beside->id == given.id;
    facts.locked = isThreadLocked(facts.thread, state.read(viewerSeatFloorsInRoomProvider(given.id)).state());
    const QList<ChatParticipant> roster = roomThreadRowsRoster(state, facts.thread);
    facts.typingNames = roomThreadRowsTypingNames(state.read(typingUsersProvider(given.id)).state(), roster);
    facts.labels = roomThreadRowsLabels(roster);
    return roomThreadRowsBound(threadRoomRowInputs(spec, facts), std::move(open));
}

// Of the room list, a row needs its thread and the thread's home as seen from the head's room.
using RoomThreadRowsListed = std::pair<std::optional<ChatRoom>, std::optional<QString>>;

RoomThreadRowsListed roomThreadRowsListed(const ChatRoomList& rooms, const QString& threadId,
                                          const std::optional<QString>& headRoomId)
{
    const RoomsById byId = roomsOnParentLinks(rooms, {threadId, headRoomId});
    const auto thread = byId.constFind(threadId);
    if (thread == byId.constEnd())
        return {};
    return {*thread, threadHomeLabel(byId, *thread, headRoomId)};
}

void roomThreadRowsWatchRoom(StateContainer& state, WatchedThreadRow* row, const QString& threadId,
                             const std::optional<QString>& headRoomId)
{
    QObject* scope = row->watchScope();
    const auto again = [row] { row->rebuildSoon(); };
    listen(state.read(cachedMessagesForChatProvider(threadId)), scope, [again](const MessageList&) { again(); });
    listen(select(state.read(allRoomsProvider),
                  [threadId, headRoomId](const ChatRoomList& rooms) {
                      return roomThreadRowsListed(rooms, threadId, headRoomId);
                  }),
           scope, [again](const RoomThreadRowsListed&) { again(); });
    listen(state.read(secondaryChatNodeProvider), scope, [again](const std::optional<ChatRoom>&) { again(); });
    listen(state.read(viewerSeatFloorsInRoomProvider(threadId)), scope,
           [again](const std::optional<SeatFloors>&) { again(); });
    listen(state.read(typingUsersProvider(threadId)), scope, [again](const QStringList&) { again(); });
}

} // namespace

WatchedThreadRow::WatchedThreadRow(QWidget* parent) : QWidget(parent), _scope(std::make_unique<QObject>())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void WatchedThreadRow::setBuild(Build build)
{
    _build = std::move(build);
    rebuild();
}

void WatchedThreadRow::rebuildSoon()
{
    if (_pending)
        return;
    _pending = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void WatchedThreadRow::resetWatches()
{
    _scope = std::make_unique<QObject>();
}

void WatchedThreadRow::rebuild()
{
    _pending = false;
    if (_content) {
        // A tap inside the old content may have led here.
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    _content = _build ? _build() : nullptr;
    if (_content) {
        _content->setParent(this);
        _content->setGeometry(0, 0, width(), _content->heightForWidth(width()));
        _content->show();
    }
    updateGeometry();
}

int WatchedThreadRow::heightForWidth(int width) const
{
    if (!_content)
        return 0;
    return _content->hasHeightForWidth() ? _content->heightForWidth(width) : _content->sizeHint().height();
}

QSize WatchedThreadRow::sizeHint() const
{
    return {width(), heightForWidth(width())};
}

void WatchedThreadRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_content)
        _content->setGeometry(0, 0, width(), height());
}

std::optional<ChatRoom> itemDiscussionRoom(const SharedItemsMap& items, const SharedItemRef& item,
                                           const ChatRoomList& rooms)
{
    const auto entry = items.constFind(sharedItemKey(item));
    if (entry == items.constEnd() || !*entry)
        return std::nullopt;
    const SharedItemBase& base = sharedItemBase(**entry);
    const bool document = std::holds_alternative<SharedDocument>(**entry);
    if (!document) {
        // Looked up: this runs at every room change while the row is shown.
        const ChatRoom* named = base.roomId ? rooms.find(*base.roomId) : nullptr;
        return named ? std::optional<ChatRoom>(*named) : std::nullopt;
    }
    for (const ChatRoom& room : rooms) {
        if (base.roomId && room.id == *base.roomId)
            return room;
        if (document && room.documentId && *room.documentId == base.id)
            return room;
    }
    return std::nullopt;
}

bool itemDiscussionStarted(StateContainer& state, const std::optional<ChatRoom>& room)
{
    if (!room)
        return false;
    return roomHasReply(*room, state.read(cachedMessagesForChatProvider(room->id)).state().items);
}

WatchedThreadRow* makeThreadRoomRow(StateContainer& state, ThreadRoomRowSpec spec, ChatRoom thread, ChatMessage head,
                                    std::function<void()> open)
{
    auto* row = new WatchedThreadRow;
    row->setObjectName(QStringLiteral("threadRoomRow-") + thread.id);
    roomThreadRowsWatchRoom(state, row, thread.id, head.roomId);
    QPointer<StateContainer> container(&state);
    row->setBuild([container, spec = std::move(spec), thread = std::move(thread), head = std::move(head),
                   open = std::move(open)]() -> QWidget* {
        if (!container)
            return nullptr;
        return roomThreadRowsBuildRoomRow(*container, spec, thread, head, open);
    });
    return row;
}

QWidget* makeHeadThreadRow(StateContainer& state, const ChatMessage& head, bool runHead,
                           const std::optional<ChatRoom>& thread, const std::optional<ThreadReference>& reference,
                           std::function<void()> onOpen)
{
    if (thread) {
        ThreadRoomRowSpec spec;
        spec.showHome = true;
        spec.runHead = runHead;
        return makeThreadRoomRow(state, std::move(spec), *thread, head, std::move(onOpen));
    }
    if (reference)
        return roomThreadRowsBound(threadReferenceRowInputs(head, *reference, false, runHead), std::move(onOpen));
    return nullptr;
}

QWidget* makePullRequestRow(const PullRequest& pullRequest, bool runHead)
{
    return new ThreadRow(pullRequestThreadRowInputs(pullRequest, runHead));
}

ItemThreadRow::ItemThreadRow(StateContainer& state, ChatMessage head, SharedItemRef item, ChatRoom room, bool runHead,
                             bool drawnUnder, RoomThreadRowActions actions, QWidget* parent)
    : WatchedThreadRow(parent), _state(state), _head(std::move(head)), _item(std::move(item)), _room(std::move(room)),
      _runHead(runHead), _drawnUnder(drawnUnder), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("itemThreadRow-") + _head.id);
    _items = &_state.read(sharedItemsProvider);
    _items->want({_item});
    setBuild([this] { return buildRow(); });
}

ItemThreadRow::~ItemThreadRow()
{
    if (_items)
        _items->release({_item});
}

void ItemThreadRow::setItem(const SharedItemRef& item)
{
    if (item == _item)
        return;
    if (_items) {
        _items->release({_item});
        _items->want({item});
    }
    _item = item;
    rebuildSoon();
}

std::function<void()> ItemThreadRow::startDiscussionAction() const
{
    const bool signedIn = _state.read(chatViewerIdProvider).state().has_value();
    if (!signedIn || !canStartThread(&_room) || _head.isDeleted || _head.messageType == MessageType::system)
        return {};
    QPointer<StateContainer> container(&_state);
    const QString roomId = _room.id;
    const ChatMessage head = _head;
    return [container, roomId, head] {
        if (container)
            container->read(beginThreadRequestProvider(roomId)).setState(head);
    };
}

QWidget* ItemThreadRow::buildMeetingRow(const SharedMeeting& meeting)
{
    SharedItemRow facts = sharedItemRow(SharedItem{meeting}, Clock::instance().now(), formatLastSeen);
    ThreadRowInputs row;
    row.kind = facts.kind;
    row.ring = facts.ring ? facts.ring : ThreadRowRing{ThreadRowState{QStringLiteral("idle")}};
    row.chip = facts.chip;
    row.meta = facts.lines;
    row.title = meeting.title.isEmpty() ? QStringLiteral("Meeting") : meeting.title;
    row.runHead = _runHead;
    row.key = QStringLiteral("itemThreadRow-meeting-") + meeting.id;
    QPointer<StateContainer> container(&_state);
    std::function<void()> open;
    if (meeting.roomId && meeting.rowId) {
        const JumpToMessageTarget target{*meeting.roomId, *meeting.rowId};
        const std::function<void(const ChatRoom&)> openRoom = _actions.openRoom;
        open = [container, target, openRoom] {
            if (!container)
                return;
            container->read(jumpToMessageProvider).setState(target);
            if (openRoom) {
                ChatRoom room;
                room.id = target.roomId;
                openRoom(roomThreadRowsCurrent(*container, room));
            }
        };
    } else if (_actions.openMeetingDetails) {
        const QString id = meeting.id;
        open = [openDetails = _actions.openMeetingDetails, id] { openDetails(id); };
    }
    return roomThreadRowsBound(std::move(row), std::move(open));
}

QWidget* ItemThreadRow::buildRow()
{
    resetWatches();
    const auto again = [this] { rebuildSoon(); };
    SharedItemsNotifier& items = _state.read(sharedItemsProvider);
    const QString key = sharedItemKey(_item);
    listen(select(items, [key](const SharedItemsMap& map) { return map.value(key); }), watchScope(),
           [again](const std::optional<SharedItem>&) { again(); });
    const std::optional<SharedItem> entry = items.state().value(key);

    if (entry && std::holds_alternative<SharedMeeting>(*entry))
        return buildMeetingRow(std::get<SharedMeeting>(*entry));

    const SharedItemRef item = _item;
    listen(select(_state.read(allRoomsProvider),
                  [item, &items](const ChatRoomList& rooms) { return itemDiscussionRoom(items.state(), item, rooms); }),
           watchScope(), [again](const std::optional<ChatRoom>&) { again(); });
    std::optional<ChatRoom> discussion = itemDiscussionRoom(items.state(), _item, _state.read(allRoomsProvider).state());
    if (discussion)
        listen(_state.read(cachedMessagesForChatProvider(discussion->id)), watchScope(),
               [again](const MessageList&) { again(); });
    if (_drawnUnder && !itemDiscussionStarted(_state, discussion))
        return nullptr;

    SharedItemRow facts;
    if (entry)
        facts = sharedItemRow(*entry, Clock::instance().now(), formatLastSeen);
    QString title = entry ? sharedItemBase(*entry).title : QString();
    if (title.isEmpty())
        for (const EntityMention& mention : EntityMentionParser::parse(_head.content))
            if (mention.title && !mention.title->isEmpty()) {
                title = *mention.title;
                break;
            }
    if (title.isEmpty())
        title = _item.type == SharedItemType::task       ? QStringLiteral("Untitled task")
                : _item.type == SharedItemType::document ? QStringLiteral("Untitled document")
                                                         : QStringLiteral("Meeting");
    const ThreadRowKind kind = entry ? facts.kind
                               : _item.type == SharedItemType::task     ? ThreadRowKind::task
                               : _item.type == SharedItemType::document ? ThreadRowKind::doc
                                                                        : ThreadRowKind::meeting;

    std::optional<QString> linkLabel;
    std::function<void()> link;
    const QString id = _item.id;
    if (_item.type == SharedItemType::task) {
        linkLabel = QStringLiteral("Open task");
        if (const auto open = _actions.openTask)
            link = [open, id] { open(id); };
    } else if (_item.type == SharedItemType::document) {
        linkLabel = QStringLiteral("Open doc");
        if (const auto open = _actions.openDocument)
            link = [open, id] { open(id); };
    }

    if (!discussion) {
        ThreadRowInputs row;
        row.kind = kind;
        row.title = title;
        row.ring = facts.ring ? facts.ring : ThreadRowRing{ThreadRowState{QStringLiteral("idle")}};
        row.chip = facts.chip;
        row.meta = facts.lines;
        row.runHead = _runHead;
        row.linkAction = link;
        if (linkLabel)
            row.linkLabel = *linkLabel;
        row.key = QStringLiteral("itemThreadRow-") + key;
        return roomThreadRowsBound(std::move(row), startDiscussionAction());
    }

    ThreadRoomRowSpec spec;
    spec.title = title;
    spec.kind = kind;
    spec.ring = facts.ring;
    spec.chip = facts.chip;
    spec.meta = facts.lines;
    spec.runHead = _runHead;
    spec.linkAction = link;
    spec.linkLabel = linkLabel;
    spec.openDocument = _actions.openDocument;
    const ChatRoom room = *discussion;
    const bool topLevel = !room.parentRoomId;
    const auto open = topLevel ? _actions.openRoom : _actions.openThread;
    std::function<void()> openDiscussion;
    if (open)
        openDiscussion = [open, room] { open(room); };
    roomThreadRowsWatchRoom(_state, this, room.id, _head.roomId);
    return roomThreadRowsBuildRoomRow(_state, spec, room, _head, std::move(openDiscussion));
}

} // namespace tolvik
