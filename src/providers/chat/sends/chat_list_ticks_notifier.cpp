#include "providers/chat/sends/chat_list_ticks_notifier.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_participant_store.h"
#include "models/chat/rooms/tick_calculator.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_required.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/sends/own_message_ticks.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace tolvik {

namespace {

const QLoggingCategory& listTicksLog()
{
    return logCategory("chat.list_ticks");
}

std::function<void()> listTicksRouterReceipts(ChatInboxRouter& inbox, std::function<void(const InboxEvent&)> sink)
{
    auto* context = new QObject;
    QObject::connect(&inbox, &ChatInboxRouter::receipts, context,
                     [sink = std::move(sink)](const InboxEvent& event) { sink(event); });
    return [context] { delete context; };
}

// Receipts name the room's latest message, or no message in particular, or nothing was named.
bool listTicksReceiptNamesLatest(const std::optional<NamedByReceipts>& named, const QString& roomId,
                                 const QString& latestId)
{
    if (!named)
        return true;
    const auto it = named->constFind(roomId);
    if (it == named->cend() || !it.value())
        return true;
    return !latestId.isEmpty() && it.value()->contains(latestId);
}

std::optional<ChatListTick> listTickOf(TickState state)
{
    switch (state) {
    case TickState::none:
        return std::nullopt;
    case TickState::sent:
        return ChatListTick::single;
    case TickState::delivered:
        return ChatListTick::delivered;
    case TickState::read:
        return ChatListTick::read;
    }
    return std::nullopt;
}

} // namespace

QString ChatListTicksNotifier::prefKey(const QString& userId)
{
    return QStringLiteral("chat_list_ticks_") + userId;
}

QString ChatListTicksNotifier::encode(const ChatListTicks& ticks, const QHash<QString, QString>& messageIds)
{
    Json stored = Json::object();
    for (auto it = ticks.cbegin(); it != ticks.cend(); ++it) {
        const auto id = messageIds.constFind(it.key());
        if (id == messageIds.cend())
            continue;
        stored[it.key().toStdString()] = Json{{"t", static_cast<int>(it.value())}, {"m", id.value().toStdString()}};
    }
    return QString::fromStdString(stored.dump());
}

QHash<QString, std::pair<ChatListTick, QString>> ChatListTicksNotifier::decode(const QString& stored)
{
    QHash<QString, std::pair<ChatListTick, QString>> parsed;
    const Json value = Json::parse(stored.toStdString(), nullptr, false);
    if (!value.is_object())
        return parsed;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_object())
            continue;
        const std::optional<qint64> tick = JsonRead::integer(it.value(), "t");
        const std::optional<QString> messageId = JsonRead::text(it.value(), "m");
        if (!tick || *tick < 0 || *tick > 2 || !messageId)
            continue;
        parsed.insert(QString::fromStdString(it.key()), {static_cast<ChatListTick>(*tick), *messageId});
    }
    return parsed;
}

ChatListTicksNotifier::Options ChatListTicksNotifier::optionsOf(AccountSession& session)
{
    Options options;
    options.chatService = &session.chat();
    options.chatDb = &session.chatDatabase();
    options.prefs = &session.process().preferences;
    options.receipts = [inbox = &session.inboxRouter()](std::function<void(const InboxEvent&)> sink) {
        return listTicksRouterReceipts(*inbox, std::move(sink));
    };
    options.onReconnect = [gateway = &session.gateway()](std::function<void()> hook) {
        return gateway->onReconnect(std::move(hook));
    };
    return options;
}

ChatListTicksNotifier::ChatListTicksNotifier(StateContainer& container)
    : KeyedStateNotifier(ChatListTicks{}), _container(&container), _service(nullptr), _database(nullptr), _prefs(nullptr)
{
}

ChatListTicksNotifier::ChatListTicksNotifier(StateContainer& container, Options options)
    : KeyedStateNotifier(ChatListTicks{})
    , _container(&container)
    , _options(std::move(options))
    , _service(&chatRequired(_options.chatService, "chat service"))
    , _database(&chatRequired(_options.chatDb, "chat cache"))
    , _prefs(&chatRequired(_options.prefs, "preferences"))
{
    // The signed-in user as the sign-in state has it.
    auto& signedIn = container.read(ownUserIdProvider);
    _userId = signedIn.state();
    loadCache();
    auto& rooms = container.read(chatRoomsProvider);
    listen(rooms, this, [this](const ChatRoomList& listed) {
        publish(listed);
        scheduleHydrate(listed);
    }, true);
    auto receipts = chatRequiredHook(_options.receipts, "receipts");
    QPointer<ChatListTicksNotifier> self(this);
    _receiptSub = receipts([self](const InboxEvent& event) {
        if (self && !self->isDisposed())
            self->onReceipt(event);
    });
    auto onReconnect = chatRequiredHook(_options.onReconnect, "reconnects");
    _removeReconnectHook = onReconnect([self] {
        if (self && !self->isDisposed())
            self->reloadAfterReconnect();
    });
    listen(signedIn, this, [this](const std::optional<QString>& next) { onUserChanged(next); });
}

ChatListTicksNotifier::~ChatListTicksNotifier()
{
    if (!isDisposed())
        dispose();
}

void ChatListTicksNotifier::onDispose()
{
    _hydrateTimer.cancel();
    _receiptTimer.cancel();
    if (auto release = std::exchange(_receiptSub, nullptr))
        release();
    if (auto remove = std::exchange(_removeReconnectHook, nullptr))
        remove();
}

std::optional<QString> ChatListTicksNotifier::userId() const
{
    return _userId;
}

ChatRoomList ChatListTicksNotifier::currentRooms() const
{
    return _container->read(chatRoomsProvider).state();
}

void ChatListTicksNotifier::loadCache()
{
    const std::optional<QString> user = userId();
    if (!user || isDisposed())
        return;
    try {
        const std::optional<QString> stored = _prefs->getString(prefKey(*user));
        if (!stored)
            return;
        const auto parsed = decode(*stored);
        if (parsed.isEmpty())
            return;
        for (auto it = parsed.cbegin(); it != parsed.cend(); ++it) {
            // What is in memory is newer than what was stored.
            if (_ticks.contains(it.key()))
                continue;
            _ticks.insert(it.key(), it.value().first);
            _tickMessageIds.insert(it.key(), it.value().second);
        }
        publish(currentRooms());
    } catch (...) {
        logCaughtFailure(listTicksLog(), "stored ticks not read", QtDebugMsg);
    }
}

void ChatListTicksNotifier::publish(const ChatRoomList& rooms)
{
    if (isDisposed())
        return;
    // Only the rooms with a tick are looked up, each by its id: a walk of every room at each change
    // of the list was most of what an arrival cost at thousands of rooms.
    ChatListTicks next;
    for (auto it = _ticks.cbegin(); it != _ticks.cend(); ++it) {
        // A newer message came: the tick no longer belongs to the room's latest one.
        const auto recorded = _tickLastMessageIds.constFind(it.key());
        if (recorded != _tickLastMessageIds.cend()) {
            ++_roomsReadToPublish;
            const ChatRoom* listed = rooms.find(it.key());
            if (listed && std::optional<QString>(listed->lastMessageId) != recorded.value())
                continue;
        }
        next.insert(it.key(), it.value());
    }
    setTicks(std::move(next));
}

void ChatListTicksNotifier::setTicks(ChatListTicks next)
{
    // Room by room, so a row's tick is told only when it moved.
    const ChatListTicks& current = state();
    KeyChanges changes;
    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        const auto held = current.constFind(it.key());
        if (held == current.cend() || held.value() != it.value())
            changes.note(it.key(), kAllFields);
    }
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        if (!next.contains(it.key()))
            changes.note(it.key(), kAllFields);
    }
    if (changes.isEmpty())
        return;
    setState(std::move(next), changes);
}

void ChatListTicksNotifier::scheduleHydrate(const ChatRoomList& rooms)
{
    _hydrateTimer.cancel();
    QPointer<ChatListTicksNotifier> self(this);
    _hydrateTimer = Scheduler::instance().singleShot(kSettleMs, [self, rooms] {
        if (!self || self->isDisposed())
            return;
        self->dropUnlisted(rooms);
        spawn(self->hydrate(self->shownOf(rooms)), "chat.list_ticks hydrate");
    });
}

QList<ChatRoom> ChatListTicksNotifier::shownOf(const ChatRoomList& rooms) const
{
    QList<ChatRoom> shown;
    if (_shown.isEmpty())
        return shown;
    // The rows on show are few: each is looked up, in the list's order, without a walk of every room.
    std::vector<std::pair<qsizetype, const ChatRoom*>> listed;
    listed.reserve(size_t(_shown.size()));
    for (auto it = _shown.cbegin(); it != _shown.cend(); ++it) {
        const qsizetype at = rooms.indexOf(it.key());
        if (at >= 0)
            listed.emplace_back(at, &rooms.at(at));
    }
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    shown.reserve(qsizetype(listed.size()));
    for (const auto& entry : listed)
        shown.append(*entry.second);
    return shown;
}

void ChatListTicksNotifier::dropUnlisted(const ChatRoomList& rooms)
{
    // An empty list is one not loaded yet: the stored ticks wait for it.
    if (rooms.isEmpty() || _ticks.isEmpty())
        return;
    QStringList gone;
    for (auto it = _ticks.cbegin(); it != _ticks.cend(); ++it) {
        if (!rooms.find(it.key()))
            gone.append(it.key());
    }
    if (gone.isEmpty())
        return;
    for (const QString& roomId : gone) {
        _ticks.remove(roomId);
        _tickMessageIds.remove(roomId);
        _tickLastMessageIds.remove(roomId);
        _settled.remove(roomId);
    }
    publish(currentRooms());
    persist();
}

void ChatListTicksNotifier::showRoom(const QString& roomId)
{
    if (isDisposed() || ++_shown[roomId] > 1)
        return;
    // Worked out once the list stops moving, with any other rows that came into view.
    scheduleHydrate(currentRooms());
}

void ChatListTicksNotifier::hideRoom(const QString& roomId)
{
    const auto it = _shown.find(roomId);
    if (it == _shown.end())
        return;
    if (--it.value() <= 0)
        _shown.erase(it);
}

QCoro::Task<void> ChatListTicksNotifier::hydrate(QList<ChatRoom> rooms, std::optional<NamedByReceipts> named,
                                                 bool partial)
{
    const std::optional<QString> user = userId();
    if (!user || rooms.isEmpty() || isDisposed())
        co_return;
    const QString u = *user;
    QPointer<ChatListTicksNotifier> self(this);
    QStringList ids;
    QHash<QString, ChatRoom> given;
    for (const ChatRoom& room : rooms) {
        ids.append(room.id);
        given.insert(room.id, room);
    }
    QMap<QString, ChatMessage> latest;
    try {
        latest = co_await _database->messages().getLatestMessagePerRoom(ids);
    } catch (...) {
        logCaughtFailure(listTicksLog(), "latest messages not read", QtDebugMsg);
        co_return;
    }
    if (!self || isDisposed())
        co_return;

    QHash<QString, QString> latestIds; // rooms with a latest stored message
    QSet<QString> ownSent;             // ... sent by the user
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
        if (it->id.isEmpty())
            continue;
        latestIds.insert(it.key(), it->id);
        if (it->senderId == u)
            ownSent.insert(it.key());
    }

    // Recorded ticks: still the latest message's, kept for a recount, or dropped.
    QStringList dropped;
    bool republish = false;
    for (auto it = _ticks.cbegin(); it != _ticks.cend(); ++it) {
        const QString& roomId = it.key();
        const auto room = given.constFind(roomId);
        if (room == given.cend())
            continue; // not read this time (off screen, or unlisted: dropUnlisted's)
        const auto recordedId = _tickMessageIds.constFind(roomId);
        if (recordedId != _tickMessageIds.cend() && latestIds.value(roomId) == recordedId.value()) {
            const auto recordedLast = _tickLastMessageIds.constFind(roomId);
            if (recordedLast == _tickLastMessageIds.cend() || recordedLast.value() != room->lastMessageId) {
                _tickLastMessageIds.insert(roomId, room->lastMessageId);
                republish = true;
            }
            continue;
        }
        if (!ownSent.contains(roomId))
            dropped.append(roomId); // someone else wrote last
    }

    QList<ChatRoom> toCompute;
    for (const ChatRoom& room : rooms) {
        if (!ownSent.contains(room.id))
            continue;
        bool compute = false;
        if (partial)
            compute = listTicksReceiptNamesLatest(named, room.id, latestIds.value(room.id)) && _ticks.value(room.id, ChatListTick::single) != ChatListTick::read;
        else
            compute = !_settled.contains(room.id) || _tickMessageIds.value(room.id) != latestIds.value(room.id);
        if (compute)
            toCompute.append(room);
    }
    if (toCompute.isEmpty() && dropped.isEmpty()) {
        if (republish)
            publish(currentRooms());
        co_return;
    }

    QHash<QString, ChatListTick> added;
    if (!toCompute.isEmpty()) {
        QStringList computeIds;
        QMap<QString, QStringList> asked;
        for (const ChatRoom& room : toCompute) {
            computeIds.append(room.id);
            if (latestIds.contains(room.id))
                asked.insert(room.id, QStringList(latestIds.value(room.id)));
        }
        QMap<QString, QList<ChatParticipant>> participants;
        try {
            participants = co_await _database->participants().getParticipantsForRooms(computeIds);
        } catch (...) {
            logCaughtFailure(listTicksLog(), "rosters not read", QtDebugMsg);
        }
        if (!self || isDisposed())
            co_return;
        const std::optional<ChatService::RoomsReceiptUserIds> receipts =
            co_await _service->getRoomsReceiptUserIds(asked);
        if (!self || isDisposed())
            co_return;
        for (const ChatRoom& room : toCompute) {
            if (!receipts)
                break; // no new tick this time; the next change, receipt or reconnect tries again
            const auto message = latest.constFind(room.id);
            if (message == latest.cend())
                continue;
            _settled.insert(room.id);
            const auto roomReceipts = receipts->value(room.id);
            const bool trustPersisted = room.type != ChatRoomType::group && room.type != ChatRoomType::task;
            const auto roster = participants.constFind(room.id);
            const std::optional<QList<ChatParticipant>> members =
                roster != participants.cend() && !roster->isEmpty() ? std::optional(roster.value()) : std::nullopt;
            const std::optional<ChatListTick> computed =
                listTickOf(resolveTick(roomReceipts.second.value(message->id), trustPersisted, *message, members,
                                       roomReceipts.first.value(message->id)));
            if (!computed) {
                dropped.append(room.id);
                continue;
            }
            ChatListTick tick = *computed;
            // A tick never goes back for the same message.
            if (_tickMessageIds.value(room.id) == message->id && _ticks.contains(room.id) && _ticks.value(room.id) > tick)
                tick = _ticks.value(room.id);
            added.insert(room.id, tick);
            _tickMessageIds.insert(room.id, message->id);
            _tickLastMessageIds.insert(room.id, room.lastMessageId);
            share(room.id, message->id, u, tick);
        }
    }
    if (!self || isDisposed())
        co_return;
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        _ticks.insert(it.key(), it.value());
    for (const QString& roomId : dropped) {
        if (added.contains(roomId))
            continue;
        _ticks.remove(roomId);
        _tickMessageIds.remove(roomId);
        _tickLastMessageIds.remove(roomId);
    }
    publish(currentRooms());
    if (!added.isEmpty() || !dropped.isEmpty())
        persist();
}

void ChatListTicksNotifier::persist()
{
    const std::optional<QString> user = userId();
    if (!user)
        return;
    try {
        ChatListTicks ticks;
        for (auto it = _ticks.cbegin(); it != _ticks.cend(); ++it)
            ticks.insert(it.key(), it.value());
        _prefs->setString(prefKey(*user), encode(ticks, _tickMessageIds));
    } catch (...) {
        logCaughtFailure(listTicksLog(), "ticks not stored", QtDebugMsg);
    }
}

void ChatListTicksNotifier::share(const QString& roomId, const QString& messageId, const QString& userId,
                                  ChatListTick tick)
{
    if (tick == ChatListTick::single)
        return;
    if (_options.shareWithRoom) {
        _options.shareWithRoom(roomId, messageId, userId, tick);
        return;
    }
    // Only a holder that exists already: it is not made for this.
    if (!_container->contains(chatProvider))
        return;
    ChatNotifier::of(*_container).reads().ticks().advanceOwnMessageTick(
        roomId, messageId, userId, tick == ChatListTick::read ? MessageStatus::read : MessageStatus::delivered);
}

void ChatListTicksNotifier::onReceipt(const InboxEvent& event)
{
    const std::optional<QString> user = userId();
    if (!user || isDisposed())
        return;
    // The viewer's own reads and deliveries do not change own ticks.
    if (JsonRead::text(event.data, "user_id") == user)
        return;
    const QString roomId = event.roomId.isEmpty() ? JsonRead::text(event.data, "room_id").value_or(QString())
                                                  : event.roomId;
    if (roomId.isEmpty())
        return;
    _service->dropRoomReceiptCache(roomId);
    if (!_shown.contains(roomId)) {
        // Off screen: worked out again when its row comes into view.
        _settled.remove(roomId);
        return;
    }
    const QStringList ids = JsonRead::stringList(event.data, "message_ids");
    if (ids.isEmpty()) {
        _namedByReceipts.insert(roomId, std::nullopt);
    } else {
        auto it = _namedByReceipts.find(roomId);
        if (it == _namedByReceipts.end())
            _namedByReceipts.insert(roomId, QSet<QString>(ids.cbegin(), ids.cend()));
        else if (it.value())
            it.value()->unite(QSet<QString>(ids.cbegin(), ids.cend()));
    }
    _receiptTimer.cancel();
    QPointer<ChatListTicksNotifier> self(this);
    _receiptTimer = Scheduler::instance().singleShot(kSettleMs, [self] {
        if (!self || self->isDisposed())
            return;
        const NamedByReceipts named = std::exchange(self->_namedByReceipts, {});
        QList<ChatRoom> rooms;
        for (const ChatRoom& room : self->currentRooms()) {
            if (!named.contains(room.id))
                continue;
            if (self->_shown.contains(room.id))
                rooms.append(room);
            else
                self->_settled.remove(room.id); // scrolled away while the receipt settled
        }
        if (!rooms.isEmpty())
            spawn(self->hydrate(rooms, named, true), "chat.list_ticks receipts");
    });
}

void ChatListTicksNotifier::reloadAfterReconnect()
{
    if (isDisposed())
        return;
    _service->clearReceiptCache();
    _settled.clear();
    scheduleHydrate(currentRooms());
}

void ChatListTicksNotifier::onUserChanged(const std::optional<QString>& userId)
{
    if (isDisposed() || userId == _userId)
        return;
    _userId = userId;
    _tickMessageIds.clear();
    _ticks.clear();
    _tickLastMessageIds.clear();
    _settled.clear();
    setTicks(ChatListTicks{});
    loadCache();
    scheduleHydrate(currentRooms());
}

const Provider<ChatListTicksNotifier> chatListTicksProvider{
    "chatListTicksProvider", [](StateContainer& container) {
        AccountSession* session = sessionOf(container);
        if (!session)
            return std::make_unique<ChatListTicksNotifier>(container);
        return std::make_unique<ChatListTicksNotifier>(container, ChatListTicksNotifier::optionsOf(*session));
    }};

const FamilyProvider<ComputedNotifier<std::optional<ChatListTick>>, QString> chatListTickForRoomProvider{
    "chatListTickForRoomProvider",
    [](StateContainer& c, const QString& roomId) {
        auto tick = ComputedNotifier<std::optional<ChatListTick>>::create(c, [roomId](Watch& w) -> std::optional<ChatListTick> {
            const ChatListTicks& ticks = w.watchKey(chatListTicksProvider, roomId);
            const auto it = ticks.constFind(roomId);
            if (it == ticks.cend())
                return std::nullopt;
            return it.value();
        });
        // A room's tick is read by its row on screen: the room is shown while the row holds it.
        ChatListTicksNotifier& list = c.read(chatListTicksProvider);
        list.showRoom(roomId);
        QObject::connect(tick.get(), &StateNotifierBase::disposing, &list, [list = &list, roomId] {
            list->hideRoom(roomId);
        });
        return tick;
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
