#include "services/calls/call_rings.h"

#include "core/chat/chat_wire_readers.h"
#include "core/chat/room_personal_view.h"
#include "core/notifications/chat_notification_display.h"
#include "platform/host_channels.h"
#include "services/calls/call_signal_api.h"
#include "services/calls/call_trace.h"
#include "services/chat/chat_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_gateway_guard.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/unread_counts.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <QPointer>

#include <utility>

namespace tolvik {

namespace {
std::optional<QString> callRingsText(const Json& data, const char* key)
{
    if (!data.is_object())
        return std::nullopt;
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string())
        return std::nullopt;
    return qStringFromUtf8(it->get_ref<const std::string&>());
}

QString callRingsTextOr(const Json& data, const char* key, const QString& fallback)
{
    const auto text = callRingsText(data, key);
    return text && !text->isEmpty() ? *text : fallback;
}

// A JSON value for a payload field: the text, or null.
Json callRingsJsonText(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

void callRingsTrace(const QString& message, const QString& callId, const char* carrier, Json fields = Json::object())
{
    fields["carrier"] = carrier;
    CallTrace::instance().trace(QStringLiteral("ring"), message, callId, std::move(fields));
}

[[nodiscard]] QCoro::Task<void> callRingsHostWake()
{
    co_await HostChannels::instance().invoke(QStringLiteral("tolvik/call_system"), QStringLiteral("wakeScreen"),
                                             Json::object());
}

const std::set<std::string>& callRingsFinishedStatuses()
{
    static const std::set<std::string> statuses = {"ended", "cancelled", "declined", "missed", "no_answer"};
    return statuses;
}
} // namespace

IncomingChatMessage incomingChatMessageFrom(const InboxEvent& event)
{
    const Json& row = event.data;
    IncomingChatMessage message;
    message.roomId = event.roomId.isEmpty() ? callRingsText(row, "room_id").value_or(QString()) : event.roomId;
    message.senderId = callRingsText(row, "sender_id").value_or(QString());
    message.senderName = callRingsText(row, "sender_name").value_or(QString());
    message.createdAt = readServerUtc(row, "created_at");
    message.isCallType = callRingsText(row, "message_type") == QStringLiteral("call");
    message.callType = callRingsText(row, "call_type");
    // The context comes as an object, or as its JSON text from older rows.
    const auto context = row.find("ai_context");
    if (context != row.end() && context->is_object())
        message.aiContext = *context;
    else if (context != row.end() && context->is_string()) {
        const std::optional<Json> decoded = parseJson(qStringFromUtf8(context->get_ref<const std::string&>()));
        if (decoded && decoded->is_object())
            message.aiContext = *decoded;
    }
    message.whatsappDirection = callRingsText(row, "whatsapp_direction");
    return message;
}

SupabaseListenerService::SupabaseListenerService(SupabaseListenerPorts ports)
{
    setPorts(std::move(ports));
}

SupabaseListenerService::~SupabaseListenerService()
{
    _alive.invalidate();
    _warmUpTimer.cancel();
    for (auto* remover : {&_messageSub, &_callRingSub, &_openHookRemover})
        if (*remover)
            runGatewayGuarded("call listener release", *remover);
}

void SupabaseListenerService::setPorts(SupabaseListenerPorts ports)
{
    _ports = std::move(ports);
    if (!_ports.wakeScreen)
        _ports.wakeScreen = [] { return callRingsHostWake(); };
}

SupabaseListenerPorts realtimeListenerPorts(ChatGateway& gateway, ChatInboxRouter& router,
                                            WorkspaceUnreadCounts& unreadCounts, SupabaseListenerPorts ports)
{
    using Remover = SupabaseListenerPorts::Remover;
    if (!ports.onGatewayOpen)
        ports.onGatewayOpen = [&gateway](std::function<void()> hook) { return gateway.onOpen(std::move(hook)); };
    QPointer<ChatInboxRouter> inbox(&router);
    if (!ports.subscribeChatMessages) {
        ports.subscribeChatMessages = [inbox](std::function<void(const IncomingChatMessage&)> sink) -> Remover {
            if (!inbox)
                return [] {};
            inbox->startForCurrentUser();
            return listenToInboxStream(*inbox, &ChatInboxRouter::messages, [sink](const InboxEvent& event) {
                if (event.kind == QLatin1String("chat.message"))
                    sink(incomingChatMessageFrom(event));
            });
        };
    }
    if (!ports.subscribeCallEvents) {
        ports.subscribeCallEvents = [inbox](std::function<void(const QString&, const Json&)> sink) -> Remover {
            if (!inbox)
                return [] {};
            inbox->startForCurrentUser();
            return listenToInboxStream(*inbox, &ChatInboxRouter::calls,
                                       [sink](const InboxEvent& event) { sink(event.kind, event.data); });
        };
    }
    if (!ports.unreadCounts)
        ports.unreadCounts = &unreadCounts;
    return ports;
}

QCoro::Task<void> SupabaseListenerService::initialize(QString userId)
{
    if (_boundUser == userId && _messageSub)
        co_return;
    _boundUser = userId;
    _boundAt = Clock::instance().now();
    _warmingUp = true;
    if (_ports.primeNotificationLedger)
        runGatewayGuarded("prime notification ledger", [&] { _ports.primeNotificationLedger(userId); });
    const AliveGuard alive = _alive.guard();
    co_await dispose();
    if (!alive.isAlive())
        co_return;

    if (_ports.subscribeChatMessages) {
        _messageSub = _ports.subscribeChatMessages([this, alive](const IncomingChatMessage& message) {
            if (alive.isAlive())
                handleChatMessage(message);
        });
    }
    if (!_messageSub)
        _messageSub = [] {}; // bound even without a message source
    _warmUpTimer.cancel();
    _warmUpTimer = Scheduler::instance().singleShot(kWarmUpMs, [this, alive] {
        if (alive.isAlive())
            _warmingUp = false;
    });
    if (_ports.subscribeCallEvents) {
        _callRingSub = _ports.subscribeCallEvents([this, alive](const QString& kind, const Json& data) {
            if (alive.isAlive() && kind == QStringLiteral("calls.ring"))
                spawn(handleRingEvent(data), "call ring");
        });
    }
    if (_ports.onGatewayOpen) {
        _openHookRemover = _ports.onGatewayOpen([this, alive] {
            if (alive.isAlive())
                spawn(catchUpIncomingCalls(), "call ring catch-up");
        });
    }
    if (_ports.startAlertPresenter)
        runGatewayGuarded("start alert presenter", [&] { _ports.startAlertPresenter(userId); });
}

QCoro::Task<void> SupabaseListenerService::dispose()
{
    for (auto* remover : {&_messageSub, &_callRingSub, &_openHookRemover}) {
        if (auto fn = std::exchange(*remover, nullptr))
            runGatewayGuarded("call listener release", fn);
    }
    if (_ports.stopAlertPresenter)
        runGatewayGuarded("stop alert presenter", _ports.stopAlertPresenter);
    _processed.clear();
    co_return;
}

void SupabaseListenerService::clearCallInvitationDedup(const QString& sessionId)
{
    _processed.erase(ringClaimKey(sessionId));
    if (sessionId.isEmpty())
        return;
    std::erase_if(_processed, [&](const QString& key) { return key.contains(sessionId); });
}

bool SupabaseListenerService::claim(const QString& key)
{
    return _processed.insert(key).second;
}

QCoro::Task<void> SupabaseListenerService::handleRingEvent(Json data)
{
    const auto sessionId = callRingsText(data, "session_id");
    const auto callerId = callRingsText(data, "caller_id");
    const QString callId = sessionId.value_or(QString());
    try {
        if (!sessionId || sessionId->isEmpty() || !callerId || callerId->isEmpty()) {
            callRingsTrace(QStringLiteral("ring dropped: the event names no call"), callId, "gateway");
            co_return;
        }
        if (_boundUser && *callerId == *_boundUser) {
            callRingsTrace(QStringLiteral("ring dropped: this device placed the call"), callId, "gateway");
            co_return;
        }
        if (!claim(ringClaimKey(*sessionId))) {
            callRingsTrace(QStringLiteral("ring dropped: already seen"), callId, "gateway");
            co_return;
        }
        callRingsTrace(QStringLiteral("ring arrived"), callId, "gateway");

        if (data.contains("media") && _ports.prepareMedia) {
            if (const auto media = CallMediaCredentials::tryParse(data["media"]))
                _ports.prepareMedia(*media);
        }
        spawn(_ports.wakeScreen(), "wake the screen");
        // The session (and this service) can end while the window comes up.
        const AliveGuard alive = _alive.guard();
        if (_ports.showAndFocusWindow) {
            try {
                co_await _ports.showAndFocusWindow();
            } catch (...) {
                logCaughtFailure(logCategory("calls.rings"), "showing the window for a ring");
            }
            if (!alive.isAlive())
                co_return;
        }
        Json payload = Json::object();
        payload["session_id"] = sessionId->toStdString();
        payload["caller_id"] = callerId->toStdString();
        payload["caller_name"] = callRingsTextOr(data, "caller_name", QStringLiteral("Incoming Call")).toStdString();
        payload["call_type"] = callRingsTextOr(data, "call_type", QStringLiteral("voice")).toStdString();
        payload["call_title"] = callRingsJsonText(callRingsText(data, "call_title"));
        payload["chat_room_id"] = callRingsJsonText(callRingsText(data, "chat_room_id"));
        payload["is_websocket_call"] = true;
        // No co_await inside ?: here: GCC 12 miscompiles it.
        bool shown = false;
        if (_ports.presentCall)
            shown = co_await _ports.presentCall(payload);
        if (!shown)
            callRingsTrace(QStringLiteral("ring dropped: the fan-in refused it"), callId, "gateway");
    } catch (...) {
        Json fields = Json::object();
        fields["detail"] = gatewayErrorText(std::current_exception());
        callRingsTrace(QStringLiteral("ring lost: the ring handler threw"), callId, "gateway", std::move(fields));
    }
}

bool SupabaseListenerService::isLiveEnough(const IncomingChatMessage& message) const
{
    if (!message.createdAt)
        return false;
    const Instant now = Clock::instance().now();
    const Instant since = _boundUser && _boundAt ? *_boundAt : now;
    return isLiveEnoughToNotify(*message.createdAt, since, now);
}

void SupabaseListenerService::handleChatMessage(const IncomingChatMessage& message)
{
    if (message.roomId.isEmpty() || message.senderId.isEmpty() || _warmingUp)
        return;
    if (!isLiveEnough(message))
        return;
    const bool fromMe = _boundUser && message.senderId == *_boundUser;
    if (message.isCallType && !fromMe) {
        const auto status = callRingsText(message.aiContext, "session_status");
        if (status && (*status == u"initiated" || *status == u"ringing" || *status == u"active"))
            spawn(ringFromChatMessage(message), "call ring from a message");
    }
    if (fromMe && message.whatsappDirection.value_or(QString()) != u"inbound")
        return;
    if (_viewingRoom && *_viewingRoom == message.roomId)
        return;
    spawn(countMessage(message), "count an unread message");
}

QCoro::Task<void> SupabaseListenerService::ringFromChatMessage(IncomingChatMessage message)
{
    const auto sessionId = callRingsText(message.aiContext, "call_session_id");
    if (!sessionId || sessionId->isEmpty())
        co_return;
    if (!claim(ringClaimKey(*sessionId))) {
        callRingsTrace(QStringLiteral("ring dropped: already seen"), *sessionId, "chat_message");
        co_return;
    }
    callRingsTrace(QStringLiteral("ring arrived"), *sessionId, "chat_message");
    // Every wait below can outlive the session (and this service): each is followed by a look.
    const AliveGuard alive = _alive.guard();
    try {
        co_await _ports.wakeScreen();
    } catch (...) {
        logCaughtFailure(logCategory("calls.rings"), "waking the screen for a ring");
    }
    if (!alive.isAlive())
        co_return;
    if (_ports.showAndFocusWindow) {
        try {
            co_await _ports.showAndFocusWindow();
        } catch (...) {
            logCaughtFailure(logCategory("calls.rings"), "showing the window for a ring");
        }
        if (!alive.isAlive())
            co_return;
    }
    std::optional<QString> invitationId;
    if (_ports.callSignals) {
        try {
            auto signals_ = _ports.callSignals;
            const auto state = co_await withTimeout(signals_->fetchCallState(*sessionId), kCallLookupTimeoutMs);
            if (state && state->is_object() && state->contains("session_pk") && !(*state)["session_pk"].is_null()) {
                const Json pk = (*state)["session_pk"];
                const auto invitations =
                    co_await withTimeout(signals_->fetchPendingInvitations(), kCallLookupTimeoutMs);
                for (const auto& invitation : invitations) {
                    if (invitation.is_object() && invitation.contains("session_id") && invitation["session_id"] == pk) {
                        if (const auto id = invitation.find("id"); id != invitation.end())
                            invitationId = id->is_string() ? qStringFromUtf8(id->get_ref<const std::string&>())
                                                           : QString::fromStdString(id->dump());
                        break;
                    }
                }
            }
        } catch (...) {
            invitationId.reset();
        }
        if (!alive.isAlive())
            co_return;
    }
    Json payload = Json::object();
    payload["session_id"] = sessionId->toStdString();
    payload["caller_id"] = message.senderId.toStdString();
    payload["caller_name"] = message.senderName.toStdString();
    payload["call_type"] = message.callType.value_or(QStringLiteral("video")).toStdString();
    payload["chat_room_id"] = message.roomId.toStdString();
    payload["is_websocket_call"] = true;
    if (invitationId)
        payload["invitation_id"] = invitationId->toStdString();
    if (_ports.presentCall) {
        try {
            co_await _ports.presentCall(payload);
        } catch (...) {
            logCaughtFailure(logCategory("calls.rings"), "presenting a ring from a chat message");
        }
    }
}

QCoro::Task<bool> SupabaseListenerService::isDirectRoom(QString roomId)
{
    if (!_ports.lookupRoom)
        co_return true;
    const auto row = co_await _ports.lookupRoom(roomId);
    co_return row && row->is_object() && row->value("type", Json()) == Json("direct");
}

QCoro::Task<void> SupabaseListenerService::catchUpIncomingCalls()
{
    if (!_boundUser || !_ports.callSignals)
        co_return;
    try {
        auto signals_ = _ports.callSignals;
        auto invitations = co_await signals_->fetchPendingInvitations();
        if (invitations.empty())
            co_return;
        const AliveGuard alive = _alive.guard();
        SweepOps ops;
        ops.claim = [this, alive](const QString& sessionId) {
            return alive.isAlive() && claim(ringClaimKey(sessionId));
        };
        ops.isDirectRoom = [this](QString roomId) { return isDirectRoom(std::move(roomId)); };
        ops.present = _ports.presentCall;
        ops.fetchCallState = [signals_](QString sessionId) { return signals_->fetchCallState(std::move(sessionId)); };
        ops.wasRecentlyShown = _ports.wasRecentlyShown;
        co_await runRecoverySweep(std::move(invitations), Clock::instance().now(), std::move(ops));
    } catch (...) {
        Json fields = Json::object();
        fields["detail"] = gatewayErrorText(std::current_exception());
        callRingsTrace(QStringLiteral("ring catch-up failed"), QString(), "catch_up", std::move(fields));
    }
}

QCoro::Task<void> SupabaseListenerService::runRecoverySweep(std::vector<Json> invitations, Instant now, SweepOps ops)
{
    for (const Json& invitation : invitations) {
        if (!invitation.is_object())
            continue;
        const auto expires = callRingsText(invitation, "ring_expires_at");
        const auto expiresAt = expires ? parseIsoLenient(*expires) : std::nullopt;
        if (!expiresAt || *expiresAt <= now)
            continue;
        const auto rawSession = invitation.find("session_id");
        QString sessionText;
        if (rawSession != invitation.end() && !rawSession->is_null())
            sessionText = rawSession->is_string() ? qStringFromUtf8(rawSession->get_ref<const std::string&>())
                                                  : QString::fromStdString(rawSession->dump());
        if (sessionText.isEmpty())
            continue;

        std::optional<Json> state;
        try {
            if (ops.fetchCallState)
                state = co_await ops.fetchCallState(sessionText);
        } catch (...) {
            logCaughtFailure(logCategory("calls.rings"), "reading a pending invitation's call state", QtInfoMsg);
            continue;
        }
        if (!state || !state->is_object())
            continue;
        const auto stateSession = callRingsText(*state, "session_id");
        if (!stateSession)
            continue;
        if (state->contains("ended_at") && !(*state)["ended_at"].is_null())
            continue;
        const auto status = callRingsText(*state, "status").value_or(QString());
        if (callRingsFinishedStatuses().contains(status.toStdString()))
            continue;
        const auto roomId = callRingsText(*state, "chat_room_id");
        if (status == u"ongoing") {
            if (!roomId || roomId->isEmpty())
                continue;
            bool direct = true;
            try {
                if (ops.isDirectRoom)
                    direct = co_await ops.isDirectRoom(*roomId);
            } catch (...) {
                direct = true;
            }
            if (direct)
                continue;
        }
        bool recentlyShown = false;
        if (ops.wasRecentlyShown) {
            try {
                recentlyShown = co_await ops.wasRecentlyShown(*stateSession);
            } catch (...) {
                recentlyShown = false;
            }
        }
        if (recentlyShown) {
            callRingsTrace(QStringLiteral("ring dropped: another carrier already showed it"), *stateSession,
                           "catch_up");
            continue;
        }
        if (!ops.claim || !ops.claim(*stateSession)) {
            callRingsTrace(QStringLiteral("ring dropped: already seen"), *stateSession, "catch_up");
            continue;
        }
        callRingsTrace(QStringLiteral("ring arrived"), *stateSession, "catch_up");
        Json payload = Json::object();
        payload["session_id"] = stateSession->toStdString();
        payload["caller_id"] = callRingsJsonText(callRingsText(invitation, "caller_id"));
        payload["caller_name"] = callRingsTextOr(invitation, "caller_name", QStringLiteral("Incoming Call")).toStdString();
        payload["call_type"] = callRingsTextOr(invitation, "call_type", QStringLiteral("video")).toStdString();
        payload["caller_avatar_url"] = callRingsJsonText(callRingsText(invitation, "caller_avatar_url"));
        payload["call_title"] = callRingsJsonText(callRingsText(invitation, "call_title"));
        payload["chat_room_id"] = callRingsJsonText(roomId);
        payload["invitation_id"] = invitation.contains("id") ? invitation["id"] : Json(nullptr);
        payload["is_websocket_call"] = true;
        try {
            bool shown = false;
            if (ops.present)
                shown = co_await ops.present(payload);
            if (!shown)
                callRingsTrace(QStringLiteral("ring dropped: the presenter refused it"), *stateSession, "catch_up");
        } catch (...) {
            logCaughtFailure(logCategory("calls.rings"), "presenting a caught-up ring");
        }
    }
}

QCoro::Task<std::optional<Json>> SupabaseListenerService::seatedRoomRow(
    QString roomId, std::function<QCoro::Task<std::vector<Json>>()> loadCachedRooms,
    std::function<QCoro::Task<std::optional<Json>>(QString roomId)> lookupRoom)
{
    if (loadCachedRooms) {
        try {
            const auto rooms = co_await loadCachedRooms();
            for (const auto& row : rooms) {
                if (row.is_object() && callRingsText(row, "id") == roomId) {
                    Json out = Json::object();
                    for (const char* key : {"id", "name", "type", "team_id"})
                        out[key] = row.contains(key) ? row[key] : Json(nullptr);
                    co_return out;
                }
            }
        } catch (...) {
            logCaughtFailure(logCategory("calls.rings"), "reading the cached rooms for a ring");
        }
    }
    if (!lookupRoom)
        co_return std::nullopt;
    try {
        co_return co_await lookupRoom(roomId);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> SupabaseListenerService::countMessage(IncomingChatMessage message)
{
    if (!_boundUser)
        co_return;
    const QString user = *_boundUser;
    const AliveGuard alive = _alive.guard();
    const auto row = co_await seatedRoomRow(message.roomId, _ports.loadCachedRooms, _ports.lookupRoom);
    if (!alive.isAlive() || _boundUser != user)
        co_return;
    if (!row)
        co_return;
    try {
        if (_ports.isRoomMuted) {
            bool muted = false;
            try {
                muted = co_await _ports.isRoomMuted(message.roomId, user);
            } catch (...) {
                muted = false;
            }
            if (muted || !alive.isAlive())
                co_return;
        }
        const auto teamId = callRingsText(*row, "team_id");
        QString workspace = teamId && !teamId->isEmpty() ? *teamId : WorkspaceUnreadCounts::kPersonal;
        try {
            std::optional<QString> personal;
            if (_ports.personalTeamId)
                personal = co_await _ports.personalTeamId(user);
            if (roomIsInPersonalView(teamId, personal))
                workspace = WorkspaceUnreadCounts::kPersonal;
        } catch (...) {
            logCaughtFailure(logCategory("calls.rings"), "finding the personal team for an unread ring");
        }
        if (!alive.isAlive())
            co_return;
        const auto active = _ports.activeWorkspace ? _ports.activeWorkspace(user) : std::nullopt;
        if (_ports.unreadCounts)
            _ports.unreadCounts->increment(workspace, active.value_or(WorkspaceUnreadCounts::kPersonal));
    } catch (...) {
        logCaughtFailure(logCategory("calls.rings"), "counting an unread ring");
    }
}

void fillListenerRoomPorts(SupabaseListenerPorts& ports, ChatService& chat)
{
    ChatService* rooms = &chat;
    ports.lookupRoom = [rooms](QString roomId) { return rooms->listenerRoomRow(std::move(roomId)); };
    ports.loadCachedRooms = [rooms] { return rooms->listenerCachedRooms(); };
    ports.isRoomMuted = [rooms](QString roomId, QString userId) {
        return rooms->isChatMutedForUser(std::move(roomId), std::move(userId));
    };
}

} // namespace tolvik
