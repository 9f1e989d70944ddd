#pragma once

#include "services/calls/call_ring_support.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/instant.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace tolvik {

class AccountSession;

class CallSignalApi;
class ChatGateway;
class ChatInboxRouter;
class ChatService;
class WorkspaceUnreadCounts;

// What the listener needs of one realtime chat message.
struct IncomingChatMessage
{
    QString roomId;
    QString senderId;
    QString senderName;
    std::optional<Instant> createdAt;
    bool isCallType = false;
    std::optional<QString> callType; // "voice" or "video"
    Json aiContext = Json::object();
    std::optional<QString> whatsappDirection;
};

struct InboxEvent;

// The message of a "chat.message" inbox event (its data is the stored row).
IncomingChatMessage incomingChatMessageFrom(const InboxEvent& event);

// The listener's neighbours. Every member may be left empty: the step that
// needs it is then skipped (subscriptions register nothing, fetches give none).
struct SupabaseListenerPorts
{
    using Remover = std::function<void()>;

    // The inbox router's "chat.message" events.
    std::function<Remover(std::function<void(const IncomingChatMessage&)>)> subscribeChatMessages;
    // The inbox router's call events: kind and data (its `calls` stream).
    std::function<Remover(std::function<void(const QString& kind, const Json& data)>)> subscribeCallEvents;
    // Nothing here: no catch-up at openings.
    std::function<Remover(std::function<void()>)> onGatewayOpen;
    // The one presenting fan-in; answers whether it showed the ring.
    std::function<QCoro::Task<bool>(Json payload)> presentCall;
    // Default: "wakeScreen" on the host channel "tolvik/call_system".
    std::function<QCoro::Task<void>()> wakeScreen;
    std::function<QCoro::Task<void>()> showAndFocusWindow;
    std::shared_ptr<CallSignalApi> callSignals;
    // The room row ("id", "type", "name", "team_id") from the backend's lookup.
    std::function<QCoro::Task<std::optional<Json>>(QString roomId)> lookupRoom;
    // True when the call was presented on this device within the last 90 s.
    std::function<QCoro::Task<bool>(QString sessionId)> wasRecentlyShown;
    std::function<void(const CallMediaCredentials&)> prepareMedia;
    // The cached rooms as rows of "id", "name", "type" and "team_id".
    std::function<QCoro::Task<std::vector<Json>>()> loadCachedRooms;
    std::function<QCoro::Task<bool>(QString roomId, QString userId)> isRoomMuted;
    std::function<QCoro::Task<std::optional<QString>>(QString userId)> personalTeamId;
    std::function<std::optional<QString>(QString userId)> activeWorkspace;
    std::function<void(QString userId)> primeNotificationLedger;
    std::function<void(QString userId)> startAlertPresenter;
    std::function<void()> stopAlertPresenter;
    // None: rings of other workspaces are not counted.
    WorkspaceUnreadCounts* unreadCounts = nullptr;
};

// Turns realtime traffic into incoming-call rings (once per call across the
// gateway event, the call message and the recovery sweep) and counts unread
// messages of workspaces other than the active one.
class SupabaseListenerService
{
public:
    using Remover = std::function<void()>;
    static constexpr qint64 kWarmUpMs = 500;
    static constexpr qint64 kRecencyMs = 30'000;
    static constexpr qint64 kCallLookupTimeoutMs = 3'000;

    struct SweepOps
    {
        std::function<bool(const QString& sessionId)> claim; // true when newly claimed
        std::function<QCoro::Task<bool>(QString roomId)> isDirectRoom;
        std::function<QCoro::Task<bool>(Json payload)> present;
        std::function<QCoro::Task<std::optional<Json>>(QString sessionId)> fetchCallState;
        std::function<QCoro::Task<bool>(QString sessionId)> wasRecentlyShown;
    };

    // The session's, over its gateway, inbox router and unread counts.
    static SupabaseListenerService& of(AccountSession& session);

    explicit SupabaseListenerService(SupabaseListenerPorts ports = {});
    ~SupabaseListenerService();
    SupabaseListenerService(const SupabaseListenerService&) = delete;
    SupabaseListenerService& operator=(const SupabaseListenerService&) = delete;

    void setPorts(SupabaseListenerPorts ports);

    [[nodiscard]] QCoro::Task<void> initialize(QString userId);
    [[nodiscard]] QCoro::Task<void> dispose();

    void setCurrentViewingRoomId(std::optional<QString> roomId) { _viewingRoom = std::move(roomId); }
    const std::optional<QString>& currentViewingRoomId() const { return _viewingRoom; }
    void markCallInvitationAsProcessed(const QString& key) { _processed.insert(key); }
    bool isCallInvitationProcessed(const QString& key) const { return _processed.contains(key); }
    void clearCallInvitationDedup(const QString& sessionId);

    const std::optional<QString>& boundUser() const { return _boundUser; }
    bool isWarmingUp() const { return _warmingUp; }
    bool isSubscribed() const { return static_cast<bool>(_messageSub); }

    // The ring of a "calls.ring" inbox event (also reachable for tests).
    [[nodiscard]] QCoro::Task<void> handleRingEvent(Json data);
    void handleChatMessage(const IncomingChatMessage& message);
    // Runs on every opening of the gateway.
    [[nodiscard]] QCoro::Task<void> catchUpIncomingCalls();

    [[nodiscard]] static QCoro::Task<void> runRecoverySweep(std::vector<Json> invitations, Instant now, SweepOps ops);
    [[nodiscard]] static QCoro::Task<std::optional<Json>> seatedRoomRow(
        QString roomId, std::function<QCoro::Task<std::vector<Json>>()> loadCachedRooms,
        std::function<QCoro::Task<std::optional<Json>>(QString roomId)> lookupRoom);

private:
    [[nodiscard]] QCoro::Task<void> ringFromChatMessage(IncomingChatMessage message);
    [[nodiscard]] QCoro::Task<void> countMessage(IncomingChatMessage message);
    [[nodiscard]] QCoro::Task<bool> isDirectRoom(QString roomId);
    // Tests and claims in one step: true when the key was new.
    bool claim(const QString& key);
    bool isLiveEnough(const IncomingChatMessage& message) const;

    SupabaseListenerPorts _ports;
    std::optional<QString> _boundUser;
    std::optional<Instant> _boundAt;
    bool _warmingUp = true;
    std::set<QString> _processed;
    std::optional<QString> _viewingRoom;
    Remover _messageSub;
    Remover _callRingSub;
    Remover _openHookRemover;
    TimerHandle _warmUpTimer;
    AliveToken _alive;
};

// `ports` with the realtime members left empty filled over one account's gateway, inbox router
// and unread counts (which outlive the listener).
SupabaseListenerPorts realtimeListenerPorts(ChatGateway& gateway, ChatInboxRouter& router,
                                            WorkspaceUnreadCounts& unreadCounts, SupabaseListenerPorts ports = {});

// Fills the listener's room look-ups (the room row, the cached rooms, the mute) over the
// account's chat, which outlives the ports.
void fillListenerRoomPorts(SupabaseListenerPorts& ports, ChatService& chat);

} // namespace tolvik
