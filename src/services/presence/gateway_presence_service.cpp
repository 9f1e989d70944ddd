#include "services/presence/gateway_presence_service.h"

#include "core/config/app_constants.h"
#include "services/auth/token_refresh.h"
#include "services/gateway/chat_gateway.h"
#include "services/http/http_transport.h"
#include "utils/async/spawn.h"
#include "utils/json/large_json.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <nlohmann/json.hpp>

#include <QTimer>

namespace tolvik {

namespace {

QString gatewayPresenceTopic(const QString& userId)
{
    return QStringLiteral("presence:") + userId;
}

std::optional<Instant> gatewayPresenceParseTime(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return parseIsoLenient(text);
}

} // namespace

GatewayPresenceService::GatewayPresenceService(ChatGateway& gateway, QObject* parent)
    : GatewayPresenceService(gateway, Options{}, parent)
{
}

GatewayPresenceService::GatewayPresenceService(ChatGateway& gateway, Options options, QObject* parent)
    : QObject(parent), _gateway(gateway), _options(std::move(options))
{
}

GatewayPresenceService::~GatewayPresenceService()
{
    _alive.invalidate();
    if (_removeOpenHook)
        _removeOpenHook();
    for (auto& [id, watched] : _watched) {
        if (watched.removeHandler)
            watched.removeHandler();
    }
}

std::function<void()> GatewayPresenceService::listenTo(const QString& userId)
{
    const AliveGuard alive = _alive.guard();
    return _gateway.listen(gatewayPresenceTopic(userId), [this, alive, userId](const GatewayMessage& message) {
        if (!alive || !message.data.is_object())
            return;
        const auto type = message.data.find("type");
        const auto data = message.data.find("data");
        if (type == message.data.end() || !type->is_string() || type->get<std::string>() != "presence.changed")
            return;
        if (data == message.data.end() || !data->is_object())
            return;
        ++_liveCounters[userId];
        deliver(userId, *data);
    });
}

GatewayPresenceService::Release GatewayPresenceService::watch(const QStringList& userIds)
{
    QStringList ids;
    for (const QString& id : userIds) {
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    if (ids.isEmpty() || _closed)
        return [] {};
    QStringList fresh;
    for (const QString& id : ids) {
        auto it = _watched.find(id);
        if (it != _watched.end()) {
            ++it->second.count;
            continue;
        }
        Watched watched;
        watched.count = 1;
        watched.removeHandler = listenTo(id);
        _watched.emplace(id, std::move(watched));
        _order.append(id);
        fresh.append(id);
    }
    const bool seededByHook = ensureOpenHook();
    if (!seededByHook && _gateway.isConnected())
        scheduleSeed(fresh);

    auto released = std::make_shared<bool>(false);
    const AliveGuard alive = _alive.guard();
    return [this, alive, released, ids] {
        if (*released || !alive)
            return;
        *released = true;
        for (const QString& id : ids) {
            auto it = _watched.find(id);
            if (it == _watched.end())
                continue;
            if (--it->second.count > 0)
                continue;
            if (it->second.removeHandler)
                it->second.removeHandler();
            _watched.erase(it);
            _order.removeAll(id);
            _lastSeen.erase(id);
            _liveCounters.erase(id);
        }
    };
}

GatewayPresenceService::Release GatewayPresenceService::watchStream(
    const QStringList& userIds, std::function<void(const PresenceSnapshot&)> listener)
{
    QStringList ids;
    for (const QString& id : userIds) {
        if (!ids.contains(id))
            ids.append(id);
    }
    if (ids.isEmpty())
        return [] {};
    auto restrict = [ids](const PresenceSnapshot& all) {
        PresenceSnapshot out;
        for (const QString& id : ids) {
            if (const UserPresence* presence = all.find(id))
                out.entries.push_back(*presence);
        }
        return out;
    };
    Release release = watch(ids);
    auto shared = std::make_shared<std::function<void(const PresenceSnapshot&)>>(std::move(listener));
    auto connection = std::make_shared<QMetaObject::Connection>(
        connect(this, &GatewayPresenceService::published, this,
                [shared, restrict](const PresenceSnapshot& all) { (*shared)(restrict(all)); }));
    (*shared)(restrict(snapshot()));
    auto done = std::make_shared<bool>(false);
    const AliveGuard alive = _alive.guard();
    return [alive, done, connection, release] {
        if (*done)
            return;
        *done = true;
        QObject::disconnect(*connection);
        if (!!alive)
            release();
    };
}

PresenceSnapshot GatewayPresenceService::snapshot() const
{
    PresenceSnapshot out;
    for (const QString& id : _order) {
        const auto it = _watched.find(id);
        if (it != _watched.end() && it->second.presence)
            out.entries.push_back(*it->second.presence);
    }
    return out;
}

bool GatewayPresenceService::ensureOpenHook()
{
    if (_openHookInstalled)
        return false;
    _openHookInstalled = true;
    const bool openNow = _gateway.isConnected();
    const AliveGuard alive = _alive.guard();
    // Runs at once when open: that run already seeds every watched id.
    _removeOpenHook = _gateway.onOpen([this, alive] {
        if (!!alive)
            onOpen();
    });
    return openNow;
}

void GatewayPresenceService::onOpen()
{
    if (_closed)
        return;
    if (_reregister) {
        _reregister = false;
        for (auto& [id, watched] : _watched) {
            if (watched.removeHandler)
                watched.removeHandler();
            watched.removeHandler = listenTo(id);
        }
    }
    // Queued like any seed, so watches made in the same run as this open join it.
    scheduleSeed(_order);
}

void GatewayPresenceService::scheduleSeed(const QStringList& ids)
{
    if (ids.isEmpty())
        return;
    const bool wasEmpty = _waitingSeed.isEmpty();
    for (const QString& id : ids) {
        if (!_waitingSeed.contains(id))
            _waitingSeed.append(id);
    }
    if (!wasEmpty)
        return;
    // Every watch of this synchronous run shares the one request.
    const AliveGuard alive = _alive.guard();
    QTimer::singleShot(0, this, [this, alive] {
        if (!alive || _closed)
            return;
        QStringList ids = std::exchange(_waitingSeed, {});
        spawn(seed(std::move(ids)), "presence seed");
    });
}

QCoro::Task<std::optional<Json>> GatewayPresenceService::postJson(QString path, QStringList ids, QString token)
{
    Json list = Json::array();
    for (const QString& id : ids)
        list.push_back(id.toStdString());
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = QUrl(AppConstants::backendUrl() + path);
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.body = QByteArray::fromStdString(Json{{"user_ids", std::move(list)}}.dump());
    request.bearerToken = token;
    request.timeoutMs = kRequestTimeoutMs;
    HttpResponse response;
    try {
        response = co_await HttpTransport::instance().send(std::move(request));
    } catch (...) {
        // The next batch asks again; presence shows what it last knew meanwhile.
        logCaughtFailure(logCategory("presence"), "reading derived presence", QtDebugMsg);
        co_return std::nullopt;
    }
    if (!response.isSuccess())
        co_return std::nullopt;
    auto parsing = parseLargeJson(response.body);
    std::optional<Json> body = co_await std::move(parsing);
    if (!body || !body->is_object())
        co_return std::nullopt;
    co_return body;
}

QCoro::Task<void> GatewayPresenceService::seed(QStringList ids)
{
    if (ids.isEmpty())
        co_return;
    const AliveGuard alive = _alive.guard();
    std::map<QString, quint64> noted;
    for (const QString& id : ids) {
        const auto it = _liveCounters.find(id);
        noted[id] = it == _liveCounters.end() ? 0 : it->second;
    }
    std::optional<QString> token;
    try {
        // No co_await inside ?: here: GCC 12 destroys the result twice.
        // None given: nobody's, so nothing is asked (the session gives its account's).
        if (_options.accessToken)
            token = co_await _options.accessToken();
    } catch (...) {
        logCaughtFailure(logCategory("presence"), "getting a token for derived presence", QtDebugMsg);
        co_return;
    }
    if (!alive || _closed || !token || token->isEmpty())
        co_return;
    const std::optional<Json> reply =
        co_await postJson(QStringLiteral("/api/notifications/derived-presence/batch"), ids, *token);
    // A reply for a closed session tells nobody.
    if (!alive || _closed || !reply)
        co_return;
    QStringList offline;
    for (const QString& id : ids) {
        if (!_watched.contains(id))
            continue;
        const auto counter = _liveCounters.find(id);
        // A live event arrived while the request was out: it is newer.
        if ((counter == _liveCounters.end() ? 0 : counter->second) != noted[id])
            continue;
        const auto entry = reply->find(id.toStdString());
        const bool isMap = entry != reply->end() && entry->is_object();
        const bool online = isMap && entry->contains("online") && (*entry)["online"].is_boolean() &&
                            (*entry)["online"].get<bool>();
        if (!online)
            offline.append(id);
        deliver(id, isMap ? *entry : Json{{"online", false}});
    }
    co_await hydrateLastSeen(offline, *token);
}

QCoro::Task<void> GatewayPresenceService::hydrateLastSeen(QStringList ids, QString token)
{
    const AliveGuard alive = _alive.guard();
    QStringList missing;
    for (const QString& id : ids) {
        if (!_lastSeen.contains(id))
            missing.append(id);
    }
    for (qsizetype start = 0; start < missing.size(); start += kLastSeenChunk) {
        const QStringList chunk = missing.mid(start, kLastSeenChunk);
        const std::optional<Json> reply = co_await postJson(QStringLiteral("/api/v1/presence/last-seen"), chunk, token);
        if (!alive || _closed || !reply)
            co_return;
        const auto lastSeen = reply->find("last_seen");
        if (lastSeen == reply->end() || !lastSeen->is_object())
            co_return;
        bool replaced = false;
        for (const auto& [key, value] : lastSeen->items()) {
            const QString id = QString::fromStdString(key);
            const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>())
                                                   : QString::fromStdString(value.dump());
            const std::optional<Instant> at = gatewayPresenceParseTime(text);
            if (!at)
                continue;
            const Instant kept = _lastSeen.emplace(id, *at).first->second;
            auto it = _watched.find(id);
            if (it == _watched.end() || !it->second.presence || it->second.presence->status != UserStatus::offline)
                continue;
            it->second.presence->lastSeen = kept;
            replaced = true;
        }
        if (replaced)
            publish();
    }
}

void GatewayPresenceService::deliver(const QString& userId, const Json& report)
{
    const auto seenAt = report.find("last_seen_at");
    if (seenAt != report.end() && seenAt->is_string()) {
        if (const auto at = gatewayPresenceParseTime(QString::fromStdString(seenAt->get<std::string>())))
            _lastSeen[userId] = *at;
    }
    auto it = _watched.find(userId);
    if (it != _watched.end()) {
        UserPresence presence = presenceFromReport(userId, report, Instant());
        if (presence.status != UserStatus::offline) {
            presence.lastSeen = Clock::instance().now();
        } else {
            const auto seen = _lastSeen.find(userId);
            presence.lastSeen = seen == _lastSeen.end() ? Instant() : seen->second;
        }
        it->second.presence = presence;
    }
    publish();
}

void GatewayPresenceService::publish()
{
    Q_EMIT published(snapshot());
}

void GatewayPresenceService::resetForAccountSwitch()
{
    for (auto& [id, watched] : _watched) {
        if (watched.removeHandler)
            watched.removeHandler();
        watched.removeHandler = {};
        watched.presence.reset();
    }
    if (!_watched.empty())
        _reregister = true;
    _lastSeen.clear();
    _liveCounters.clear();
    publish();
}

void GatewayPresenceService::close()
{
    if (_closed)
        return;
    resetForAccountSwitch();
    _closed = true;
    _reregister = false;
    _waitingSeed.clear();
    if (_removeOpenHook)
        std::exchange(_removeOpenHook, {})();
}

} // namespace tolvik
