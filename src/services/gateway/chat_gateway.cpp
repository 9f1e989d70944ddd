#include "services/gateway/chat_gateway.h"

#include "core/config/app_constants.h"
#include "services/gateway/chat_gateway_guard.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"

#include <algorithm>
#include <utility>

namespace tolvik {

GatewayHandler makeGatewayHandler(std::function<void(const GatewayMessage&)> fn)
{
    return std::make_shared<const std::function<void(const GatewayMessage&)>>(std::move(fn));
}

GatewayConnectHook gatewayOpenings(ChatGateway& gateway)
{
    return [gateway = &gateway](std::function<void()> callback) { return gateway->onOpen(std::move(callback)); };
}

GatewayConnectHook gatewayReconnects(ChatGateway& gateway)
{
    return [gateway = &gateway](std::function<void()> callback) { return gateway->onReconnect(std::move(callback)); };
}

GatewayConnectHook gatewayNeverConnects()
{
    return [](std::function<void()>) { return std::function<void()>([] {}); };
}

ChatGateway::ChatGateway(ChatGatewayConnectionFactory factory, UserIdSource userId)
    : _factory(std::move(factory))
    , _constructedUserIdSource(std::move(userId))
    , _userIdSource(_constructedUserIdSource)
{
}

ChatGateway::~ChatGateway()
{
    _alive.invalidate();
    if (_connection)
        _connection->setSinks({});
}

void ChatGateway::setConnectionFactory(ChatGatewayConnectionFactory factory)
{
    _factory = std::move(factory);
}

void ChatGateway::setUserIdSource(UserIdSource source)
{
    _userIdSource = source ? std::move(source) : _constructedUserIdSource;
}

std::optional<QString> ChatGateway::userId() const
{
    if (!_userIdSource)
        return std::nullopt;
    std::optional<QString> id = _userIdSource();
    if (id && id->isEmpty())
        return std::nullopt;
    return id;
}

void ChatGateway::HookSet::runEach(const char* where) const
{
    std::vector<quint64> ids;
    ids.reserve(hooks.size());
    for (const auto& [id, hook] : hooks)
        ids.push_back(id);
    for (const quint64 id : ids) {
        const auto it = hooks.find(id);
        if (it == hooks.end())
            continue;
        // A copy: the hook may remove itself while it runs.
        const Hook hook = it->second;
        runGatewayGuarded(where, hook);
    }
}

QString ChatGateway::inboxTopic(const QString& userId)
{
    return QStringLiteral("user:") + userId + QStringLiteral(":inbox");
}

ChatGatewayConnection& ChatGateway::ensureConnection()
{
    if (_connection)
        return *_connection;
    const QString url = AppConstants::backendUrl();
    const std::optional<QString> userId = this->userId();
    _connection = _factory ? _factory(url, userId) : makeGatewayClientConnection(url, userId);
    _connectionWasOpen = false;
    ChatGatewayConnection* connection = _connection.get();
    const AliveGuard alive = _alive.guard();
    ChatGatewayConnection::Sinks sinks;
    sinks.status = [this, alive, connection](GatewayStatus status) {
        if (alive.isAlive())
            handleStatus(connection, status);
    };
    sinks.snapshot = [this, alive](const GatewayStateSnapshot& snapshot) {
        if (alive.isAlive())
            holdStateSnapshot(snapshot);
    };
    sinks.denied = [this, alive](const GatewayDenial& denial) {
        if (alive.isAlive())
            handleDenial(denial);
    };
    sinks.message = [this, alive](const GatewayMessage& message) {
        if (alive.isAlive())
            handleMessage(message);
    };
    connection->setSinks(std::move(sinks));
    spawn(connection->connect(), "gateway connect");
    return *connection;
}

void ChatGateway::handleStatus(ChatGatewayConnection* connection, GatewayStatus status)
{
    if (connection != _connection.get())
        return;
    notifyStatus(status);
    const bool open = status == GatewayStatus::open;
    if (_connectionWasOpen && !open) {
        _closeHooks.runEach("gateway close hook");
    }
    _connectionWasOpen = open;
    if (!open) {
        // Retries before any opening (an offline start) make the first opening a reconnect.
        if (status == GatewayStatus::reconnecting)
            _retriedSinceOpen = true;
        return;
    }
    ++_openCount;
    const bool reconnected = _openCount > 1 || _retriedSinceOpen;
    _retriedSinceOpen = false;
    _openHooks.runEach("gateway open hook");
    if (reconnected)
        _reconnectHooks.runEach("gateway reconnect hook");
}

void ChatGateway::handleMessage(const GatewayMessage& message)
{
    keepForCatchUp(message);
    const auto it = _handlers.find(message.topic);
    if (it == _handlers.end())
        return;
    const std::vector<GatewayHandler> handlers = it->second;
    for (const auto& handler : handlers) {
        // One removed by an earlier handler of this message (its owner went away) is not called.
        if (!isRegistered(message.topic, handler))
            continue;
        runGatewayGuarded("gateway handler", [&] { (*handler)(message); });
    }
}

void ChatGateway::handleDenial(const GatewayDenial& denial)
{
    for (const QString& topic : denial.topics) {
        const GatewayRefusal refusal = denial.revoked             ? GatewayRefusal::revoked
                                       : denial.busy.contains(topic) ? GatewayRefusal::busy
                                                                     : GatewayRefusal::denied;
        const auto it = _refusalHandlers.find(topic);
        if (it == _refusalHandlers.end())
            continue;
        std::vector<quint64> ids;
        for (const auto& [id, fn] : it->second)
            ids.push_back(id);
        for (const quint64 id : ids) {
            // Looked up again each time: a handler may remove others, or the topic's whole entry.
            const auto held = _refusalHandlers.find(topic);
            if (held == _refusalHandlers.end())
                break;
            const auto found = held->second.find(id);
            if (found == held->second.end())
                continue;
            const std::function<void(GatewayRefusal)> fn = found->second;
            runGatewayGuarded("gateway refusal handler", [&] { fn(refusal); });
        }
    }
}

void ChatGateway::keepForCatchUp(const GatewayMessage& message)
{
    if (!message.duringResume) {
        _buffering = false;
        return;
    }
    const auto inboxId = message.data.is_object() ? message.data.find("inbox_id") : message.data.end();
    if (!message.data.is_object() || inboxId == message.data.end() || !inboxId->is_string()
        || inboxId->get_ref<const std::string&>().empty())
        return;
    if (!_buffering) {
        _buffering = true;
        _catchUpBuffer.clear();
        _bufferStart = Clock::instance().now();
    }
    auto& list = _catchUpBuffer[message.topic];
    list.push_back(message);
    if (list.size() > static_cast<std::size_t>(kCatchUpBufferLimit))
        list.erase(list.begin());
}

bool ChatGateway::isRegistered(const QString& topic, const GatewayHandler& handler) const
{
    const auto it = _handlers.find(topic);
    return it != _handlers.end() && std::find(it->second.begin(), it->second.end(), handler) != it->second.end();
}

void ChatGateway::handOverCatchUp(const QString& topic, const GatewayHandler& handler)
{
    const Instant now = Clock::instance().now();
    if (!_bufferStart || now.millisSince(*_bufferStart) > kHandOverWindowMs) {
        _catchUpBuffer.clear();
        _bufferStart.reset();
        return;
    }
    const auto it = _catchUpBuffer.find(topic);
    if (it == _catchUpBuffer.end() || it->second.empty())
        return;
    // Later, so the caller holds its remover before the first replayed message.
    const AliveGuard alive = _alive.guard();
    detail::postToCurrentThread([this, alive, topic, handler, messages = it->second] {
        for (const auto& message : messages) {
            if (!alive.isAlive() || !isRegistered(topic, handler))
                return;
            runGatewayGuarded("gateway hand-over", [&] { (*handler)(message); });
        }
    });
}

ChatGateway::Remover ChatGateway::listen(const QString& topic, std::function<void(const GatewayMessage&)> handler,
                                         std::function<Json()> params)
{
    return listen(topic, makeGatewayHandler(std::move(handler)), std::move(params));
}

ChatGateway::Remover ChatGateway::listen(const QString& topic, GatewayHandler handler, std::function<Json()> params)
{
    ChatGatewayConnection& connection = ensureConnection();
    const bool isNew = !isRegistered(topic, handler);
    auto it = _handlers.find(topic);
    if (it == _handlers.end()) {
        _handlers.emplace(topic, std::vector<GatewayHandler>{handler});
        connection.subscribe(QStringList{topic}, std::move(params));
    } else if (isNew) {
        it->second.push_back(handler);
    }
    if (isNew)
        handOverCatchUp(topic, handler);

    const AliveGuard alive = _alive.guard();
    const quint64 epoch = _epoch;
    return [this, alive, epoch, topic, handler] {
        if (!alive.isAlive() || epoch != _epoch)
            return;
        auto found = _handlers.find(topic);
        if (found == _handlers.end())
            return;
        auto& list = found->second;
        const auto pos = std::find(list.begin(), list.end(), handler);
        if (pos == list.end())
            return;
        list.erase(pos);
        if (!list.empty())
            return;
        _handlers.erase(found);
        if (!_keptTopics.contains(topic) && _connection)
            _connection->unsubscribe(QStringList{topic});
    };
}

ChatGateway::Remover ChatGateway::listenTopic(const QString& topic, TopicHandler handler)
{
    return listen(topic, [handler = std::move(handler)](const GatewayMessage& message) {
        // Read in place: every topic handler of every message would otherwise copy its whole tree twice.
        const Json& data = message.data;
        if (!data.is_object())
            return;
        const auto type = data.find("type");
        const auto scope = data.find("scope");
        if (type == data.end() || scope == data.end() || !type->is_string() || !scope->is_string())
            return;
        const QString kind = QString::fromStdString(type->get<std::string>());
        const QString scoped = QString::fromStdString(scope->get<std::string>());
        const auto inner = data.find("data");
        if (inner != data.end() && inner->is_object())
            handler(kind, scoped, *inner);
        else
            handler(kind, scoped, Json::object());
    });
}

ChatGateway::Remover ChatGateway::listenInbox(const QString& userId, TopicHandler handler)
{
    const QString topic = inboxTopic(userId);
    _keptTopics.insert(topic);
    return listenTopic(topic, std::move(handler));
}

ChatGateway::Remover ChatGateway::addHook(HookSet& set, Hook hook)
{
    const quint64 id = ++_nextId;
    set.hooks.emplace(id, std::move(hook));
    const AliveGuard alive = _alive.guard();
    return [alive, &set, id] {
        if (alive.isAlive())
            set.hooks.erase(id);
    };
}

ChatGateway::Remover ChatGateway::onOpen(Hook hook)
{
    Hook copy = hook;
    auto remover = addHook(_openHooks, std::move(hook));
    if (isConnected())
        runGatewayGuarded("gateway open hook", copy);
    return remover;
}

ChatGateway::Remover ChatGateway::onReconnect(Hook hook)
{
    return addHook(_reconnectHooks, std::move(hook));
}

ChatGateway::Remover ChatGateway::onClose(Hook hook)
{
    return addHook(_closeHooks, std::move(hook));
}

ChatGateway::Remover ChatGateway::onDenied(const QString& topic, std::function<void(GatewayRefusal)> handler)
{
    const quint64 id = ++_nextId;
    _refusalHandlers[topic].emplace(id, std::move(handler));
    const AliveGuard alive = _alive.guard();
    return [this, alive, topic, id] {
        if (!alive.isAlive())
            return;
        auto it = _refusalHandlers.find(topic);
        if (it == _refusalHandlers.end())
            return;
        it->second.erase(id);
        if (it->second.empty())
            _refusalHandlers.erase(it);
    };
}

bool ChatGateway::stream(const QString& topic, const Json& data)
{
    return _connection ? _connection->stream(topic, data) : false;
}

void ChatGateway::sendPresence(std::optional<QString> activeChatId, QString deviceId,
                               std::optional<QString> documentId, bool foreground, bool idle, bool inCall)
{
    if (_connection)
        _connection->presence(std::move(activeChatId), std::move(deviceId), std::move(documentId), foreground, idle,
                              inCall);
}

ChatGateway::Remover ChatGateway::onStatus(std::function<void(GatewayStatus)> hook)
{
    const quint64 id = ++_nextId;
    _statusHooks.emplace(id, std::move(hook));
    const AliveGuard alive = _alive.guard();
    return [this, alive, id] {
        if (alive.isAlive())
            _statusHooks.erase(id);
    };
}

GatewayStatus ChatGateway::status() const
{
    return _connection ? _connection->status() : GatewayStatus::closed;
}

void ChatGateway::notifyStatus(GatewayStatus status)
{
    std::vector<quint64> ids;
    for (const auto& [id, hook] : _statusHooks)
        ids.push_back(id);
    for (const quint64 id : ids) {
        const auto it = _statusHooks.find(id);
        if (it == _statusHooks.end())
            continue;
        const std::function<void(GatewayStatus)> hook = it->second;
        runGatewayGuarded("gateway status hook", [&] { hook(status); });
    }
}

void ChatGateway::wake()
{
    if (_connection)
        _connection->wake();
}

bool ChatGateway::isConnected() const
{
    return _connection && _connection->status() == GatewayStatus::open;
}

std::optional<int> ChatGateway::lastCloseCode() const
{
    return _connection ? _connection->lastCloseCode() : std::nullopt;
}

GatewayClient* ChatGateway::client() const
{
    return _connection ? _connection->client() : nullptr;
}

QCoro::Task<void> ChatGateway::reset()
{
    ++_epoch;
    std::unique_ptr<ChatGatewayConnection> connection = std::move(_connection);
    // Stop listening first, so closing runs no close hooks.
    if (connection) {
        connection->setSinks({});
        notifyStatus(GatewayStatus::closed);
    }
    _snapshot.reset();
    _connectionWasOpen = false;
    _retriedSinceOpen = false;
    _handlers.clear();
    _refusalHandlers.clear();
    _keptTopics.clear();
    _catchUpBuffer.clear();
    _bufferStart.reset();
    _buffering = false;
    if (connection) {
        try {
            co_await connection->dispose();
        } catch (...) {
            reportGatewayError("gateway dispose", std::current_exception());
        }
    }
}

void ChatGateway::holdStateSnapshot(const GatewayStateSnapshot& snapshot, std::optional<Instant> at)
{
    _snapshot.emplace(snapshot, at.value_or(Clock::instance().now()));
}

std::optional<GatewayStateSnapshot> ChatGateway::takeStateSnapshot()
{
    auto held = std::exchange(_snapshot, std::nullopt);
    if (!held || Clock::instance().now().millisSince(held->second) > kSnapshotFreshMs)
        return std::nullopt;
    return std::move(held->first);
}

} // namespace tolvik
