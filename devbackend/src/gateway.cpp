#include "gateway.h"

#include "community/community_routes.h"

#include "documents/document_records.h"

#include "account/auth_service.h"
#include "api_context.h"
#include "chat/chat_service.h"
#include "store.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include <QSet>
#include <QPointer>
#include <QWebSocket>

namespace tolvik::devbackend {

namespace {

bool gatewayParseCursor(const QString& cursor, qint64* ms, qint64* seq)
{
    const QStringList parts = cursor.split(QLatin1Char('-'));
    if (parts.size() != 2)
        return false;
    bool okMs = false;
    bool okSeq = false;
    *ms = parts[0].toLongLong(&okMs);
    *seq = parts[1].toLongLong(&okSeq);
    return okMs && okSeq && *ms >= 0 && *seq >= 0;
}

Json gatewayStrings(const QStringList& values)
{
    Json out = Json::array();
    for (const QString& value : values)
        out.push_back(toStd(value));
    return out;
}

bool gatewayIsLiveStream(const QString& topic)
{
    return topic.endsWith(QLatin1String(":live"));
}

// A kept call's topics (its captions) are for its caller, the people in it and its room's members;
// a call not kept here has nothing to tell yet.
bool gatewayCallTopicReadable(Store& store, const QString& callId, const QString& userId)
{
    const std::optional<QString> stored = store.meta(QStringLiteral("call:") + standInCallId(callId));
    if (!stored)
        return true;
    const Json call = Json::parse(stored->toStdString(), nullptr, false);
    if (!call.is_object())
        return true;
    const std::string user = toStd(userId);
    if (call.value("caller_id", std::string()) == user)
        return true;
    const Json answer = call.value("answer", Json::object());
    if (!answer.is_object())
        return false;
    const Json people = answer.value("participants", Json::array());
    if (people.is_array() && std::find(people.begin(), people.end(), Json(user)) != people.end())
        return true;
    const QString roomId = jsonString(answer, "chat_room_id");
    return !roomId.isEmpty() && store.isParticipant(roomId, userId);
}

} // namespace

struct Gateway::Connection
{
    QWebSocket* socket = nullptr;
    QString userId;
    QString sessionId;
    QSet<QString> topics;
    bool readsInbox = false;   // "resume" asks for the inbox as well
    TimerHandle ping;
};

Gateway::Gateway(Store& store, AuthService& auth, ChatService& chat, EventHub& hub, const DevBackendSettings& settings,
                 QObject* parent)
    : QObject(parent), _store(store), _auth(auth), _chat(chat), _hub(hub),
      _presence(hub, [&chat](const QString& userId) { return chat.displayName(userId); }), _settings(settings)
{
    _hub.setDelivery(this);
}

Gateway::~Gateway()
{
    _hub.setDelivery(nullptr);
    for (auto& connection : _connections) {
        connection->ping.cancel();
        connection->socket->disconnect(this);
        connection->socket->deleteLater();
    }
}

void Gateway::accept(QWebSocket* socket)
{
    socket->setParent(this);
    // The client offers "bearer" and the token; the token is the other entry.
    QByteArray token;
    const QList<QByteArray> offered = socket->request().rawHeader("Sec-WebSocket-Protocol").split(',');
    for (const QByteArray& entry : offered) {
        const QByteArray trimmed = entry.trimmed();
        if (!trimmed.isEmpty() && trimmed != "bearer")
            token = trimmed;
    }
    if (socket->subprotocol() != QLatin1String("bearer")) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("bearer subprotocol required"));
        drop(socket);
        return;
    }
    const auto context = _auth.verifyAccessToken(token);
    if (!context) {
        socket->close(static_cast<QWebSocketProtocol::CloseCode>(4004), QStringLiteral("invalid or expired token"));
        drop(socket);
        return;
    }

    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    connection->userId = context->userId;
    connection->sessionId = context->sessionId;
    Connection* raw = connection.get();
    _connections.push_back(std::move(connection));

    connect(socket, &QWebSocket::textMessageReceived, this, [this, raw](const QString& text) { handleText(raw, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        for (auto it = _connections.begin(); it != _connections.end(); ++it) {
            if ((*it)->socket == socket) {
                (*it)->ping.cancel();
                _presence.deviceGone((*it)->userId, it->get());
                _connections.erase(it);
                break;
            }
        }
        socket->deleteLater();
    });

    write(raw, Json{{"op", "ready"}, {"heartbeat_seconds", _settings.heartbeatSeconds}, {"max_streams", _settings.maxStreams}});
    const qint64 periodMs = qMax<qint64>(1, qint64(_settings.heartbeatSeconds * 1000));
    QPointer<QWebSocket> guard(socket);
    raw->ping = Scheduler::instance().periodic(periodMs, [guard] {
        if (guard)
            guard->sendTextMessage(QStringLiteral("{\"op\":\"ping\"}"));
    });
    Q_EMIT clientReady(raw->userId);
}

void Gateway::drop(QWebSocket* socket)
{
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
}

void Gateway::write(Connection* connection, const Json& frame)
{
    if (_outgoingFilter && !_outgoingFilter(connection->userId, frame))
        return;
    connection->socket->sendTextMessage(QString::fromUtf8(dumpJson(frame)));
}

void Gateway::handleText(Connection* connection, const QString& text)
{
    const auto parsed = parseJson(text.toUtf8());
    if (!parsed || !parsed->is_object() || !hasString(*parsed, "op"))
        return;
    _received.append({connection->userId, *parsed});
    Q_EMIT frameReceived(connection->userId, text.toUtf8());

    // Each frame is kept in the contract record as "WS <op>", with the keys its handler read.
    ContractRequest entry;
    entry.method = "WS";
    entry.path = jsonString(*parsed, "op");
    entry.sentKeys = bodyKeyPaths(*parsed);
    auto reads = std::make_shared<BodyReads>();
    const RequestBody frame(*parsed, reads);
    int status = 0;
    try {
        status = dispatch(connection, frame);
    } catch (const std::exception& e) {
        // A fault of the stand-in must not escape into the event loop.
        entry.fault = QString::fromUtf8(e.what());
        write(connection, Json{{"op", "err"}, {"id", parsed->value("id", Json())}, {"message", e.what()},
                               {"code", "internal_error"}, {"status", 500}});
    }
    // A refused frame, like a refused request, stops reading where it refuses.
    entry.route = status == 0 ? QString() : entry.path;
    entry.status = !entry.fault.isEmpty() ? 500 : status == 0 ? 404 : status;
    contractNoteReads(*reads, &entry);
    if (ContractRecord* record = _hub.contract())
        record->addRequest(std::move(entry));
}

int Gateway::dispatch(Connection* connection, const RequestBody& frame)
{
    const QString op = jsonString(frame, "op");
    std::optional<ChatRefusal> refusal;
    if (op == QLatin1String("resume")) {
        handleResume(connection, frame);
    } else if (op == QLatin1String("sub")) {
        handleSub(connection, frame);
    } else if (op == QLatin1String("unsub")) {
        handleUnsub(connection, frame);
    } else if (op == QLatin1String("send")) {
        refusal = handleSend(connection, frame);
    } else if (op == QLatin1String("receipt")) {
        refusal = handleReceipt(connection, frame);
    } else if (op == QLatin1String("presence")) {
        const bool hasData = frame.contains("data") && frame["data"].is_object();
        _presence.deviceFrame(connection->userId, connection, hasData ? Json(frame["data"]) : Json::object());
    } else if (op == QLatin1String("typing")) {
        refusal = _chat.typing(connection->userId, frame.contains("data") ? frame["data"] : RequestBody(Json::object()));
    } else if (op == QLatin1String("stream")) {
        handleStream(connection, frame);
    } else if (op == QLatin1String("ping")) {
        write(connection, Json{{"op", "pong"}});
    } else if (op != QLatin1String("pong")) {
        return 0;
    }
    // "pong" needs no answer; an unknown operation is served by no handler.
    return refusal ? qMax(400, refusal->status) : 200;
}

void Gateway::handleResume(Connection* connection, const RequestBody& frame)
{
    qint64 ms = 0;
    qint64 seq = 0;
    QString cursor = jsonString(frame, "cursor");
    if (!gatewayParseCursor(cursor, &ms, &seq)) {
        ms = 0;
        seq = 0;
        cursor = QStringLiteral("0-0");
    }
    connection->readsInbox = true;
    const QString topic = inboxTopic(connection->userId);
    for (const auto& [id, entry] : _store.inboxAfter(connection->userId, ms, seq, _settings.inboxReplayLimit)) {
        write(connection, Json{{"op", "msg"}, {"topic", toStd(topic)}, {"data", entry}});
        cursor = id;
    }
    write(connection, Json{{"op", "resume.done"}, {"cursor", toStd(cursor)}});
    sendSnapshot(connection);
}

void Gateway::sendSnapshot(Connection* connection)
{
    Json rooms = Json::array();
    Json unread = Json::object();
    Json mention = Json::object();
    Json watermark = Json::object();
    for (const RoomRecord& room : _store.roomsOfUser(connection->userId)) {
        const std::string id = toStd(room.id);
        const qint64 readSeq = _store.receiptSeq(room.id, connection->userId, QStringLiteral("read"));
        rooms.push_back(id);
        unread[id] = _store.countMessagesAfter(room.id, readSeq, connection->userId);
        mention[id] = 0;
        if (readSeq > 0)
            watermark[id] = readSeq;
    }
    write(connection, Json{{"op", "state.snapshot"},
                           {"data", {{"rooms", rooms}, {"unread", unread}, {"mention", mention},
                                     {"watermark", watermark}, {"truncated", false}}}});
}

bool Gateway::mayRead(const QString& userId, const QString& topic) const
{
    const QStringList parts = topic.split(QLatin1Char(':'));
    if (topic.isEmpty() || parts.contains(QString()))
        return false;
    // Per-user topics ("user:<id>:...") belong to that user alone.
    if (parts[0] == QLatin1String("user"))
        return parts.size() >= 2 && parts[1] == userId;
    // A workspace's or group's feed is for its members; the public feed for everyone.
    if (parts[0] == QLatin1String("community"))
        return parts.size() == 2 && communityTopicReadable(_store, topic, userId);
    if (parts[0] == QLatin1String("calls"))
        return parts.size() >= 3 && gatewayCallTopicReadable(_store, parts[1], userId);
    // A document's topics (viewers, comments) are for those who read the document.
    if (parts[0] == QLatin1String("doc")) {
        const std::optional<Json> document = parts.size() >= 3 ? documentRoutesRead(_store, parts[1]) : std::nullopt;
        return document && documentRoutesCanRead(_store, *document, userId);
    }
    return true;
}

LiveTopicServer* Gateway::liveTopicServer(const QString& topic) const
{
    for (LiveTopicServer* server : _liveTopicServers) {
        if (server->serves(topic))
            return server;
    }
    return nullptr;
}

void Gateway::handleSub(Connection* connection, const RequestBody& frame)
{
    QStringList granted;
    QStringList denied;
    QStringList busy;
    const auto topics = frame.find("topics");
    if (topics != frame.end() && topics->is_array()) {
        int liveStreams = 0;
        for (const QString& topic : std::as_const(connection->topics))
            liveStreams += gatewayIsLiveStream(topic) ? 1 : 0;
        for (const Json& item : *topics) {
            if (!item.is_string())
                continue;
            const QString topic = fromStd(item.get<std::string>());
            LiveTopicServer* server = liveTopicServer(topic);
            if (!mayRead(connection->userId, topic) || (server && !server->mayJoin(connection->userId, topic))) {
                denied.append(topic);
                continue;
            }
            if (server && server->busy(connection->userId, topic)) {
                denied.append(topic);
                busy.append(topic);
                continue;
            }
            if (gatewayIsLiveStream(topic) && !connection->topics.contains(topic)) {
                if (liveStreams >= _settings.maxStreams) {
                    denied.append(topic);
                    busy.append(topic);
                    continue;
                }
                ++liveStreams;
            }
            connection->topics.insert(topic);
            granted.append(topic);
        }
    }
    write(connection, Json{{"op", "subscribed"}, {"topics", gatewayStrings(granted)}, {"denied", gatewayStrings(denied)},
                           {"busy", gatewayStrings(busy)}});
    // Every join of a served topic (a repeated one too) is answered afresh from its parameters.
    const auto params = frame.find("params");
    for (const QString& topic : std::as_const(granted)) {
        LiveTopicServer* server = liveTopicServer(topic);
        if (!server)
            continue;
        Json topicParams = Json::object();
        if (params != frame.end() && params->is_object()) {
            const auto found = params->find(toStd(topic));
            if (found != params->end() && found->is_object())
                topicParams = *found;
        }
        for (const Json& data : server->joined(connection->userId, topic, topicParams))
            write(connection, Json{{"op", "msg"}, {"topic", toStd(topic)}, {"data", data}});
    }
}

void Gateway::handleUnsub(Connection* connection, const RequestBody& frame)
{
    // No answer: the client reads every "unsubscribed" as the server ending a
    // subscription, so that frame is kept for revocations (revokeTopic).
    const auto topics = frame.find("topics");
    if (topics == frame.end() || !topics->is_array())
        return;
    for (const Json& item : *topics) {
        if (item.is_string())
            connection->topics.remove(fromStd(item.get<std::string>()));
    }
}

std::optional<ChatRefusal> Gateway::handleSend(Connection* connection, const RequestBody& frame)
{
    const RequestBody none;
    const RequestBody& data = frame.contains("data") ? frame["data"] : none;
    const QString id = jsonString(data, "id");
    const SendOutcome outcome = _chat.send(connection->userId, data, jsonString(frame, "idempotency_key"));
    if (!_acknowledgeSends)
        return outcome.refusal;
    if (outcome.refusal) {
        write(connection, Json{{"op", "err"}, {"id", id.isEmpty() ? Json() : Json(toStd(id))},
                               {"message", toStd(outcome.refusal->message)}, {"code", toStd(outcome.refusal->code)},
                               {"status", outcome.refusal->status}});
        return outcome.refusal;
    }
    const Json seq = outcome.message.value("server_seq_id", Json());
    write(connection, Json{{"op", "ack"}, {"id", toStd(id)}, {"seq", seq}, {"server_seq_id", seq},
                           {"room_id", outcome.message.value("room_id", Json())}, {"duplicate", outcome.duplicate},
                           {"message", outcome.message}});
    return std::nullopt;
}

std::optional<ChatRefusal> Gateway::handleReceipt(Connection* connection, const RequestBody& frame)
{
    if (!_acknowledgeReceipts)
        return std::nullopt;
    const QString id = jsonString(frame, "id");
    const RequestBody none;
    const auto refusal = _chat.receipt(connection->userId, frame.contains("data") ? frame["data"] : none);
    if (refusal) {
        write(connection, Json{{"op", "err"}, {"id", toStd(id)}, {"message", toStd(refusal->message)},
                               {"code", toStd(refusal->code)}, {"status", refusal->status}});
        return refusal;
    }
    write(connection, Json{{"op", "receipt.ack"}, {"id", toStd(id)}});
    return std::nullopt;
}

void Gateway::handleStream(Connection* connection, const RequestBody& frame)
{
    const QString topic = jsonString(frame, "topic");
    const auto data = frame.find("data");
    if (topic.isEmpty() || !mayRead(connection->userId, topic) || data == frame.end() || !data->is_object())
        return;
    if (LiveTopicServer* server = liveTopicServer(topic)) {
        if (connection->topics.contains(topic))
            server->streamed(connection->userId, topic, *data);
        return;
    }
    const Json out = {{"op", "msg"}, {"topic", toStd(topic)}, {"data", *data}};
    // Read again at delivery: a subscriber who lost the topic since (a revoked share) hears nothing more.
    for (auto& other : _connections) {
        if (other.get() != connection && other->topics.contains(topic) && mayRead(other->userId, topic))
            write(other.get(), out);
    }
}

void Gateway::deliverToUser(const QString& userId, const QString& topic, const Json& data)
{
    const Json frame = {{"op", "msg"}, {"topic", toStd(topic)}, {"data", data}};
    for (auto& connection : _connections) {
        if (connection->userId != userId)
            continue;
        const bool inbox = topic == inboxTopic(userId);
        if (connection->topics.contains(topic) || (inbox && connection->readsInbox))
            write(connection.get(), frame);
    }
}

void Gateway::deliverToTopic(const QString& topic, const Json& data)
{
    const Json frame = {{"op", "msg"}, {"topic", toStd(topic)}, {"data", data}};
    for (auto& connection : _connections) {
        if (connection->topics.contains(topic) && mayRead(connection->userId, topic))
            write(connection.get(), frame);
    }
}

int Gateway::socketCount(const QString& userId) const
{
    int count = 0;
    for (const auto& connection : _connections)
        count += connection->userId == userId ? 1 : 0;
    return count;
}

int Gateway::pushFrame(const QString& userId, const Json& frame)
{
    int count = 0;
    for (auto& connection : _connections) {
        if (connection->userId == userId) {
            write(connection.get(), frame);
            ++count;
        }
    }
    return count;
}

int Gateway::closeSockets(const QString& userId, int code, const QString& reason)
{
    // A server-side close ends the socket at once, and its end takes the connection out of the
    // list: the sockets are gathered before any closes.
    QList<QPointer<QWebSocket>> closing;
    for (const auto& connection : _connections)
        if (connection->userId == userId)
            closing.append(connection->socket);
    for (const QPointer<QWebSocket>& socket : std::as_const(closing))
        if (socket)
            socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
    return int(closing.size());
}

int Gateway::closeEndedSessions(const QString& userId)
{
    int count = 0;
    for (auto& connection : _connections) {
        if (connection->userId == userId && !connection->sessionId.isEmpty()
            && !_store.sessionActive(connection->sessionId)) {
            connection->socket->close(static_cast<QWebSocketProtocol::CloseCode>(4004), QStringLiteral("session ended"));
            ++count;
        }
    }
    return count;
}

int Gateway::revokeTopic(const QString& userId, const QString& topic)
{
    int count = 0;
    for (auto& connection : _connections) {
        if (connection->userId == userId && connection->topics.remove(topic)) {
            write(connection.get(), Json{{"op", "unsubscribed"}, {"topics", Json::array({toStd(topic)})}});
            ++count;
        }
    }
    return count;
}

QStringList Gateway::subscriptions(const QString& userId) const
{
    QStringList out;
    for (const auto& connection : _connections) {
        if (connection->userId == userId)
            out += connection->topics.values();
    }
    out.sort();
    out.removeDuplicates();
    return out;
}

} // namespace tolvik::devbackend
