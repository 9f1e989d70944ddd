#include "providers/calls/room_live_call.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/window_owners.h"
#include "services/calls/call_backend_client.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"

#include <exception>

namespace tolvik {

namespace {

// The ids a live call goes by: "session_id" and "pk", each as text when present.
QStringList liveCallIds(const Json& call)
{
    QStringList ids;
    for (const char* key : {"session_id", "pk"}) {
        if (!call.is_object() || !call.contains(key))
            continue;
        const Json& value = call[key];
        if (value.is_string())
            ids.append(QString::fromStdString(value.get<std::string>()));
        else if (value.is_number_integer())
            ids.append(QString::number(value.get<qint64>()));
    }
    ids.removeAll(QString());
    return ids;
}

} // namespace

bool liveCallLeftRoom(const std::optional<Json>& lastCall, const QString& roomId, const Json& eventData)
{
    if (!lastCall)
        return false;
    const std::optional<QString> movedTo = JsonRead::text(eventData, "chat_room_id");
    if (!movedTo || movedTo->isEmpty() || *movedTo == roomId)
        return false;
    const QStringList callIds = liveCallIds(*lastCall);
    Json named = Json::object();
    if (eventData.is_object() && eventData.contains("session_id"))
        named["session_id"] = eventData["session_id"];
    if (eventData.is_object() && eventData.contains("session_pk"))
        named["pk"] = eventData["session_pk"];
    for (const QString& id : liveCallIds(named)) {
        if (callIds.contains(id))
            return true;
    }
    return false;
}

bool callRowNeedsState(const RoomLiveCallRead& read, Instant rowCreatedAt, const QStringList& rowSessionIds)
{
    if (read.error || !read.value)
        return true;
    if (rowCreatedAt >= read.value->readAt)
        return true;
    if (!read.value->call)
        return false;
    for (const QString& id : liveCallIds(*read.value->call)) {
        if (rowSessionIds.contains(id))
            return true;
    }
    return false;
}

RoomLiveCallNotifier::RoomLiveCallNotifier(QString roomId, RoomLiveCallPorts ports, Clock& clock)
    : StateNotifier(RoomLiveCallRead{}), _roomId(std::move(roomId)), _ports(std::move(ports)), _clock(clock)
{
    const AliveGuard alive = _alive.guard();
    if (_ports.onReconnect) {
        _dropReconnect = _ports.onReconnect([this, alive] {
            if (alive)
                invalidate();
        });
    }
    if (_ports.followCallEvents) {
        _dropEvents = _ports.followCallEvents([this, alive](const QString& kind, const Json& data) {
            if (!alive || kind != QLatin1String("calls.session"))
                return;
            if (liveCallLeftRoom(_lastCall, _roomId, data))
                invalidate();
        });
    }
    invalidate();
}

RoomLiveCallNotifier::~RoomLiveCallNotifier()
{
    _alive.invalidate();
    if (_dropEvents)
        _dropEvents();
    if (_dropReconnect)
        _dropReconnect();
}

void RoomLiveCallNotifier::invalidate()
{
    spawn(read(), "reading a room's live call");
}

QCoro::Task<void> RoomLiveCallNotifier::read()
{
    const AliveGuard alive = _alive.guard();
    const quint64 generation = ++_generation;
    const Instant readAt = _clock.now();
    RoomLiveCallRead next;
    if (!_ports.reader) {
        next.value = RoomLiveCall{std::nullopt, readAt};
        setState(std::move(next));
        co_return;
    }
    try {
        auto reading = _ports.reader(_roomId);
        std::optional<Json> call = co_await std::move(reading);
        if (!alive || generation != _generation)
            co_return;
        _lastCall = call;
        next.value = RoomLiveCall{std::move(call), readAt};
    } catch (const std::exception& error) {
        if (!alive || generation != _generation)
            co_return;
        next.error = QString::fromUtf8(error.what());
    }
    setState(std::move(next));
}

const FamilyProvider<RoomLiveCallNotifier, QString> roomLiveCallProvider{
    "roomLiveCallProvider",
    [](StateContainer& container, const QString& roomId) {
        RoomLiveCallPorts ports;
        AccountSession* session = sessionOf(container);
        if (session) {
            ports.reader = [tokens = session->credentials().currentToken](QString id) -> QCoro::Task<std::optional<Json>> {
                co_return co_await CallBackendClient(tokens).liveCall(std::move(id));
            };
            ChatInboxRouter* router = &session->inboxRouter();
            ports.followCallEvents = [router](std::function<void(const QString&, const Json&)> sink) {
                return listenToInboxStream(*router, &ChatInboxRouter::calls,
                                           [sink](const InboxEvent& event) { sink(event.kind, event.data); });
            };
            ChatGateway* gateway = &session->gateway();
            ports.onReconnect = [gateway](std::function<void()> hook) -> std::function<void()> {
                return gateway->onReconnect(std::move(hook));
            };
        }
        Clock& clock = sessionOrNoAccount(container)->process().clock;
        return std::make_unique<RoomLiveCallNotifier>(roomId, std::move(ports), clock);
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
