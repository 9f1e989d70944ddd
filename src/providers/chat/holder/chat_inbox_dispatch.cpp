#include "providers/chat/holder/chat_inbox_dispatch.h"

#include "models/chat/messages/message_placements.h"
#include "providers/state/state_batch.h"
#include "services/chat/chat_analytics.h"
#include "services/chat/chat_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(inboxDispatchLog, "tolvik.chat.inbox")

// One handler's failure drops its part of the event, never the others.
template<typename Fn, typename... Args>
void inboxDispatchRun(const char* what, const Fn& handler, Args&&... args)
{
    if (!handler)
        return;
    try {
        handler(std::forward<Args>(args)...);
    } catch (const std::exception& error) {
        qCWarning(inboxDispatchLog) << what << "failed:" << error.what();
    } catch (...) {
        qCWarning(inboxDispatchLog) << what << "failed";
    }
}

QStringList inboxDispatchTextIds(const Json& data, const char* key)
{
    QStringList ids;
    if (!data.is_object())
        return ids;
    const auto it = data.find(key);
    if (it == data.end() || !it->is_array())
        return ids;
    for (const Json& entry : *it) {
        if (entry.is_string())
            ids.append(QString::fromStdString(entry.get<std::string>()));
    }
    return ids;
}

} // namespace

std::optional<Json> inboxRecordOf(const Json& data)
{
    const Json* record = inboxRecordIn(data);
    return record ? std::optional<Json>(*record) : std::nullopt;
}

const Json* inboxRecordIn(const Json& data)
{
    if (!data.is_object())
        return nullptr;
    const Json* candidate = &data;
    const auto underNew = data.find("new");
    if (underNew != data.end() && !underNew->is_null()) {
        candidate = &*underNew;
    } else {
        const auto underRecord = data.find("record");
        if (underRecord != data.end() && !underRecord->is_null())
            candidate = &*underRecord;
    }
    return candidate->is_object() ? candidate : nullptr;
}

std::optional<ChatMessage> mapRealtimeRow(const Json& row, const std::optional<QString>& viewerId)
{
    try {
        return ChatService::mapServerRow(row, viewerId);
    } catch (...) {
        // A malformed value reads as no message.
        return std::nullopt;
    }
}

ChatInboxDispatch::ChatInboxDispatch(InboxDispatchHost host, InboxHandlers handlers, ChatInboxRouter* router)
    : _host(std::move(host)), _handlers(std::move(handlers)), _router(router)
{
}

ChatInboxDispatch::~ChatInboxDispatch()
{
    dispose();
}

ChatInboxRouter& ChatInboxDispatch::router() const
{
    return *_router;
}

void ChatInboxDispatch::subscribe(std::function<void()>& slot, void (ChatInboxRouter::*signal)(const InboxEvent&),
                                  std::function<void(const InboxEvent&)> handler)
{
    if (slot)
        return;
    const QMetaObject::Connection connection = QObject::connect(
        &router(), signal, &router(), [this, alive = guard(), handler = std::move(handler)](const InboxEvent& event) {
            // A socket read hands over many frames in one turn: their state changes
            // reach listeners once, together, when the turn ends.
            holdStateUpdatesUntilNextTurn();
            if (alive && event.kind != QLatin1String("chat.message"))
                inboxDispatchRun("gathered arrivals", _handlers.takeInGatheredArrivals);
            handler(event);
        });
    slot = [connection] { QObject::disconnect(connection); };
}

void ChatInboxDispatch::setupGatewayInbox()
{
    if (_host.startRouter)
        _host.startRouter();
    else
        router().startForCurrentUser();
    const RoomAreaGuard alive = guard();
    // Each stream's handler is read at delivery, so handlers set later still take part.
    subscribe(_messagesSub, &ChatInboxRouter::messages, [this, alive](const InboxEvent& event) {
        if (alive)
            onInboxMessage(event);
    });
    subscribe(_rostersSub, &ChatInboxRouter::rosters, [this, alive](const InboxEvent& event) {
        if (alive)
            inboxDispatchRun("roster refresh", _handlers.refreshParticipantsForChat, event.roomId);
    });
    subscribe(_reactionsSub, &ChatInboxRouter::reactions, [this, alive](const InboxEvent& event) {
        if (alive)
            inboxDispatchRun("reaction", _handlers.applyInboxReaction, event);
    });
    subscribe(_receiptsSub, &ChatInboxRouter::receipts, [this, alive](const InboxEvent& event) {
        if (alive)
            inboxDispatchRun("receipt", _handlers.onInboxReceipt, event);
    });
    subscribe(_participantsSub, &ChatInboxRouter::participants, [this, alive](const InboxEvent& event) {
        if (alive)
            onParticipant(event);
    });
    subscribe(_countsSub, &ChatInboxRouter::counts, [this, alive](const InboxEvent& event) {
        if (alive)
            inboxDispatchRun("counts", _handlers.applyInboxCounts, event);
    });
    subscribe(_dismissalsSub, &ChatInboxRouter::dismissals, [this, alive](const InboxEvent& event) {
        if (alive)
            inboxDispatchRun("dismissal", _handlers.applyInboxDismissal, event);
    });
    subscribe(_starsSub, &ChatInboxRouter::stars, [this, alive](const InboxEvent& event) {
        if (alive)
            inboxDispatchRun("star", _handlers.applyInboxStar, event);
    });
    if (!_removeReconnectHook) {
        std::function<void()> hook = [this, alive] {
            if (alive)
                spawn(reconnectRealtimeSubscriptions(), "chat.inbox reconnect");
        };
        _removeReconnectHook = _host.onGatewayReconnect ? _host.onGatewayReconnect(std::move(hook))
                                                        : std::function<void()>([] {});
    }
}

void ChatInboxDispatch::onParticipant(const InboxEvent& event)
{
    inboxDispatchRun("pushed seat", _handlers.applyPushedSeat, event);
    inboxDispatchRun("pushed block", _handlers.applyPushedBlock, event);
    inboxDispatchRun("pushed archive", _handlers.applyPushedArchive, event);
    inboxDispatchRun("pushed list section", _handlers.applyPushedListSection, event);
    inboxDispatchRun("pushed clear", _handlers.applyPushedClear, event);
    inboxDispatchRun("room list reload", _handlers.scheduleRoomListReload);
}

void ChatInboxDispatch::onInboxMessage(const InboxEvent& event)
{
    inboxDispatchRun("thread replies", _handlers.bumpThreadReplies, event);
    const QString& roomId = event.roomId;
    const Json& data = event.data;
    const bool selected = _host.selectedChatId && _host.selectedChatId() == roomId;
    const QString& kind = event.kind;
    if (kind == QLatin1String("chat.message.placed")) {
        std::optional<Json> row;
        std::optional<QString> placedBy;
        try {
            row = placedRowFrom(data);
            placedBy = placedByFrom(data);
        } catch (...) {
            logCaughtFailure(inboxDispatchLog(), "reading a placed message", QtInfoMsg);
            return;
        }
        inboxDispatchRun("placed message", _handlers.applyPlacedMessage, roomId, row, placedBy);
    } else if (kind == QLatin1String("chat.message.moved")) {
        inboxDispatchRun("moved messages", _handlers.applyMovedEvent, roomId, data);
    } else if (kind == QLatin1String("chat.message.dismissed")) {
        inboxDispatchRun("dismissed messages", _handlers.dropHiddenForMe, roomId,
                         inboxDispatchTextIds(data, "message_ids"));
    } else if (kind == QLatin1String("chat.message.unplaced")) {
        if (!data.is_object())
            return;
        const auto id = data.find("message_id");
        if (id != data.end() && id->is_string())
            inboxDispatchRun("unplaced message", _handlers.applyUnplaced, roomId,
                             QString::fromStdString(id->get<std::string>()));
    } else if (kind == QLatin1String("chat.message")) {
        inboxDispatchRun("delivery acknowledgement", _handlers.acknowledgeDelivery, roomId, data);
        if (selected)
            inboxDispatchRun("arrival in the selected room", _handlers.handleActiveMessageInsert, roomId, data);
        else
            inboxDispatchRun("arrival", _handlers.handleGlobalMessageInsert, roomId, data);
        inboxDispatchRun("move marker", _handlers.applyMoveMarker, roomId, data);
    } else if (kind == QLatin1String("chat.message.updated") || kind == QLatin1String("chat.message.deleted")) {
        if (kind == QLatin1String("chat.message.deleted"))
            inboxDispatchRun("forget deleted", _handlers.forgetDeletedMessage, roomId, data);
        inboxDispatchRun("message update", _handlers.applyMessageUpdate, roomId, data);
        const std::optional<Json> row = inboxRecordOf(data);
        if (!row)
            return;
        const auto deleted = row->find("is_deleted");
        const auto id = row->find("id");
        if (deleted != row->end() && deleted->is_boolean() && deleted->get<bool>() && id != row->end()
            && id->is_string())
            inboxDispatchRun("preview rewind", _handlers.rewindPreviewOffDeleted, roomId,
                             QString::fromStdString(id->get<std::string>()));
        else
            inboxDispatchRun("preview refresh", _handlers.refreshPreviewFromUpdate, roomId, *row);
    }
}

QCoro::Task<void> ChatInboxDispatch::reconnectRealtimeSubscriptions()
{
    if (_reconnecting) {
        _reconnectAgain = true;
        co_return;
    }
    _reconnecting = true;
    const RoomAreaGuard alive = guard();
    try {
        co_await reconnectPass();
        while (alive && _reconnectAgain) {
            _reconnectAgain = false;
            co_await reconnectPass();
        }
    } catch (...) {
        if (alive) {
            _reconnecting = false;
            _reconnectAgain = false;
        }
        throw;
    }
    if (alive) {
        _reconnecting = false;
        _reconnectAgain = false;
    }
}

QCoro::Task<void> ChatInboxDispatch::reconnectPass()
{
    const RoomAreaGuard alive = guard();
    ChatAnalytics::instance().reconnect();
    if (const std::optional<QString> selected = _host.selectedChatId ? _host.selectedChatId() : std::nullopt) {
        if (_host.setSyncTrigger)
            _host.setSyncTrigger(QStringLiteral("reconnect"));
        if (_handlers.reloadSelectedRoom)
            co_await _handlers.reloadSelectedRoom(*selected);
        if (!alive)
            co_return;
    }
    const QStringList listed = _host.listedRoomIds ? _host.listedRoomIds() : QStringList();
    inboxDispatchRun("recent rooms sync", _handlers.syncRecentChats, static_cast<int>(listed.size()));
    inboxDispatchRun("roster hydration", _handlers.hydrateRoomRosters, listed);
    setupGatewayInbox();
}

void ChatInboxDispatch::dispose()
{
    for (std::function<void()>* sub : {&_messagesSub, &_rostersSub, &_reactionsSub, &_receiptsSub, &_participantsSub,
                                       &_countsSub, &_dismissalsSub, &_starsSub}) {
        if (*sub)
            (*sub)();
        *sub = nullptr;
    }
    if (_removeReconnectHook)
        _removeReconnectHook();
    _removeReconnectHook = nullptr;
}

} // namespace tolvik
