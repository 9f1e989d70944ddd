#pragma once

#include "providers/chat/holder/room_area_guard.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class ChatInboxRouter;
struct ChatMessage;
struct InboxEvent;

// The message row an inbox event carries: the map under "new", else under
// "record", else the data itself; none when that is not a map. Never throws.
std::optional<Json> inboxRecordOf(const Json& data);
// The same without a copy: points into `data`, or null.
const Json* inboxRecordIn(const Json& data);
// The row as a message (sent, delivered, unread); none when it lacks "id" or
// "created_at", a value cannot be read, or the message is private to others than the viewer.
std::optional<ChatMessage> mapRealtimeRow(const Json& row, const std::optional<QString>& viewerId);

// The operations the inbox hands its events to. Each may stay empty (the
// event is then not handled there); every one is called on its own, so one
// that throws stops none of the others.
struct InboxHandlers
{
    // The message family.
    std::function<void(const InboxEvent& event)> bumpThreadReplies;
    std::function<void(const QString& roomId, const Json& data)> acknowledgeDelivery;
    std::function<void(const QString& roomId, const Json& data)> handleActiveMessageInsert;
    std::function<void(const QString& roomId, const Json& data)> handleGlobalMessageInsert;
    // Other rooms' messages gathered this turn taken in now: called before any
    // other kind of event, which may concern them.
    std::function<void()> takeInGatheredArrivals;
    std::function<void(const QString& roomId, const Json& data)> applyMoveMarker;
    std::function<void(const QString& roomId, const std::optional<Json>& row, const std::optional<QString>& placedBy)>
        applyPlacedMessage;
    std::function<void(const QString& roomId, const Json& data)> applyMovedEvent;
    std::function<void(const QString& roomId, const QString& messageId)> applyUnplaced;
    std::function<void(const QString& roomId, const QStringList& messageIds)> dropHiddenForMe;
    std::function<void(const QString& roomId, const Json& data)> forgetDeletedMessage;
    std::function<void(const QString& roomId, const Json& data)> applyMessageUpdate;
    std::function<void(const QString& roomId, const QString& messageId)> rewindPreviewOffDeleted;
    std::function<void(const QString& roomId, const Json& row)> refreshPreviewFromUpdate;
    // The other streams.
    std::function<void(const QString& roomId)> refreshParticipantsForChat;
    std::function<void(const InboxEvent& event)> applyInboxReaction;
    std::function<void(const InboxEvent& event)> onInboxReceipt;
    std::function<void(const InboxEvent& event)> applyPushedSeat;
    std::function<void(const InboxEvent& event)> applyPushedBlock;
    std::function<void(const InboxEvent& event)> applyPushedArchive;
    std::function<void(const InboxEvent& event)> applyPushedListSection;
    std::function<void(const InboxEvent& event)> applyPushedClear;
    std::function<void()> scheduleRoomListReload;
    std::function<void(const InboxEvent& event)> applyInboxCounts;
    std::function<void(const InboxEvent& event)> applyInboxDismissal;
    std::function<void(const InboxEvent& event)> applyInboxStar;
    // The reconnect pass.
    std::function<QCoro::Task<void>(QString roomId)> reloadSelectedRoom; // reopened without raising the rail
    std::function<void(int roomCount)> syncRecentChats;
    std::function<void(const QStringList& roomIds)> hydrateRoomRosters;
};

// What the inbox needs of the chat state holder that owns it.
struct InboxDispatchHost
{
    // The room being opened or open, set before its record is known.
    std::function<std::optional<QString>()> selectedChatId;
    // Ids of the listed rooms.
    std::function<QStringList()> listedRoomIds;
    // Notes what started the open room's next sync.
    std::function<void(const QString& trigger)> setSyncTrigger;
    // Registers a hook for every gateway reconnect and answers its remover;
    // empty: no gateway, so no reconnect ever comes.
    std::function<std::function<void()>(std::function<void()> hook)> onGatewayReconnect;
    // Starts the router for the signed-in user; empty: the router's startForCurrentUser.
    std::function<void()> startRouter;
    // The owning holder; once it ends, started work stops. None: the part alone.
    std::optional<AliveGuard> ownerAlive;
};

// The chat state's side of the realtime inbox: the router's chat streams
// subscribed once, each event handed to its handlers, and after a gateway
// reconnect the open room reloaded, recent rooms and rosters refreshed
// (one pass at a time, any number of reconnects during a pass run one more).
class ChatInboxDispatch
{
public:
    // `router`: the account's inbox router (required).
    ChatInboxDispatch(InboxDispatchHost host, InboxHandlers handlers, ChatInboxRouter* router);
    ~ChatInboxDispatch();
    ChatInboxDispatch(const ChatInboxDispatch&) = delete;
    ChatInboxDispatch& operator=(const ChatInboxDispatch&) = delete;

    // Read at each event: set or replace handlers at any time.
    InboxHandlers& handlers() { return _handlers; }

    // Starts the router and makes every subscription still missing.
    void setupGatewayInbox();
    // One pass after another while reconnects keep coming in; a failing pass
    // clears the flags and is passed on.
    [[nodiscard]] QCoro::Task<void> reconnectRealtimeSubscriptions();
    [[nodiscard]] QCoro::Task<void> reconnectPass();
    void onInboxMessage(const InboxEvent& event);
    // Every subscription and the reconnect hook go.
    void dispose();

    bool isReconnecting() const { return _reconnecting; }

private:
    ChatInboxRouter& router() const;
    void onParticipant(const InboxEvent& event);
    void subscribe(std::function<void()>& slot, void (ChatInboxRouter::*signal)(const InboxEvent&),
                   std::function<void(const InboxEvent&)> handler);

    InboxDispatchHost _host;
    InboxHandlers _handlers;
    ChatInboxRouter* _router;
    // messages, rosters, reactions, receipts, participants, counts, dismissals, stars
    std::function<void()> _messagesSub;
    std::function<void()> _rostersSub;
    std::function<void()> _reactionsSub;
    std::function<void()> _receiptsSub;
    std::function<void()> _participantsSub;
    std::function<void()> _countsSub;
    std::function<void()> _dismissalsSub;
    std::function<void()> _starsSub;
    std::function<void()> _removeReconnectHook;
    bool _reconnecting = false;
    bool _reconnectAgain = false;
    RoomAreaGuard guard() const { return RoomAreaGuard{_alive.guard(), _host.ownerAlive}; }
    AliveToken _alive;
};

} // namespace tolvik
