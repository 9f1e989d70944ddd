#include "services/users/gateway_identity_service.h"

#include "services/backend/backend_json_client.h"
#include "services/gateway/chat_gateway.h"
#include "services/users/user_service.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace tolvik {

struct GatewayIdentityService::Watched
{
    int count = 0;
    quint64 since = 0;
    quint64 serial = 0; // which watch of the id this is, so stale stop functions miss it
    Remover stopTopic;
};

namespace {

QCoro::Task<QList<Json>> gatewayIdentitiesFrom(BackendJsonClient client, QStringList ids)
{
    Json list = Json::array();
    for (const QString& id : ids)
        list.push_back(id.toStdString());
    Json body = Json::object();
    body["user_ids"] = std::move(list);
    const Json answer = co_await client.post(QStringLiteral("/users/identities"), std::move(body));
    const std::vector<Json> objects = JsonRead::objectList(answer, "identities");
    co_return QList<Json>(objects.begin(), objects.end());
}

} // namespace

GatewayIdentityService::IdentityFetcher
GatewayIdentityService::backendFetcher(std::function<std::optional<QString>()> currentToken)
{
    return [client = BackendJsonClient(std::move(currentToken))](QStringList ids) {
        return gatewayIdentitiesFrom(client, std::move(ids));
    };
}

GatewayIdentityService::GatewayIdentityService(ChatGateway& gateway, IdentityFetcher fetcher,
                                               std::function<bool()> signedIn)
    : GatewayIdentityService(
          [&gateway](const QString& topic, std::function<void(const QString&, const Json&)> handler) -> Remover {
              return gateway.listenTopic(
                  topic, [handler](const QString& type, const QString&, const Json& data) { handler(type, data); });
          },
          std::move(fetcher), std::move(signedIn))
{
    _reconnectHook = gateway.onReconnect([this, alive = _alive.guard()] {
        if (alive)
            refetchAll();
    });
}

GatewayIdentityService::GatewayIdentityService(TopicListener listener, IdentityFetcher fetcher, std::function<bool()> signedIn)
    : _listener(std::move(listener))
    , _fetcher(std::move(fetcher))
    , _signedIn(std::move(signedIn))
{
    if (!_listener)
        _listener = [](const QString&, std::function<void(const QString&, const Json&)>) -> Remover { return [] {}; };
    if (!_fetcher)
        _fetcher = [](QStringList) -> QCoro::Task<QList<Json>> { co_return QList<Json>(); };
    if (!_signedIn)
        _signedIn = [] { return false; };
}

GatewayIdentityService::~GatewayIdentityService()
{
    // Topic handlers and reads still out see it gone before the watches end.
    _alive.invalidate();
    if (_reconnectHook)
        _reconnectHook();
    for (auto& [id, watched] : _watched) {
        if (watched->stopTopic)
            watched->stopTopic();
    }
}

void GatewayIdentityService::setIdentityCallback(const void* owner, IdentityCallback callback)
{
    _callbackOwner = owner;
    _callback = std::move(callback);
}

void GatewayIdentityService::clearIdentityCallback(const void* owner)
{
    if (_callbackOwner != owner)
        return;
    _callbackOwner = nullptr;
    _callback = nullptr;
}

bool GatewayIdentityService::isIdentityCallbackOf(const void* owner) const
{
    return _callback && _callbackOwner == owner;
}

void GatewayIdentityService::deliver(const QString& userId, const Json& entry)
{
    const QString id = userId.isEmpty() ? JsonRead::text(entry, "user_id").value_or(QString()) : userId;
    const Json* version = JsonRead::field(entry, "profile_version");
    if (id.isEmpty() || !entry.is_object() || !version || !version->is_number() || !_callback)
        return;
    const std::optional<qint64> number = JsonRead::truncatedInteger(*version);
    if (!number)
        return;
    const IdentityCallback callback = _callback;
    callback(id, JsonRead::text(entry, "avatar_url"), JsonRead::text(entry, "display_name"), *number);
}

void GatewayIdentityService::deliverRead(const QList<Json>& entries)
{
    // A read answers for whom it was asked; someone no longer shown (or never asked for) is not
    // this service's to update.
    for (const Json& entry : entries) {
        const std::optional<QString> id = JsonRead::text(entry, "user_id");
        if (id && _watched.count(*id))
            deliver(*id, entry);
    }
}

GatewayIdentityService::Remover GatewayIdentityService::watch(const QStringList& ids)
{
    if (!_signedIn())
        return [] {};
    QStringList fresh;
    QList<QPair<QString, quint64>> taken;
    QStringList unique;
    for (const QString& id : ids) {
        if (!id.isEmpty() && !unique.contains(id))
            unique.append(id);
    }
    for (const QString& id : unique) {
        auto& slot = _watched[id];
        if (!slot) {
            slot = std::make_unique<Watched>();
            slot->serial = ++_order;
            slot->stopTopic = _listener(QStringLiteral("people:") + id, [this, alive = _alive.guard(), id](const QString& type, const Json& data) {
                // The topic is the person's own: its identity is that person's, whatever id it carries.
                if (alive && type == QLatin1String("profile.changed"))
                    deliver(id, data);
            });
            fresh.append(id);
        }
        slot->since = ++_order;
        ++slot->count;
        taken.append({id, slot->serial});
    }
    // Beyond the limit the longest-watched ids go.
    while (static_cast<int>(_watched.size()) > kMaxWatched) {
        const auto oldest = std::min_element(_watched.begin(), _watched.end(),
                                             [](const auto& a, const auto& b) { return a.second->since < b.second->since; });
        fresh.removeAll(oldest->first);
        drop(oldest->first);
    }
    scheduleRead(fresh);
    auto stopped = std::make_shared<bool>(false);
    return [this, alive = _alive.guard(), taken, stopped] {
        if (!alive || *stopped)
            return;
        *stopped = true;
        for (const auto& [id, serial] : taken) {
            const auto it = _watched.find(id);
            if (it != _watched.end() && it->second->serial == serial && --it->second->count <= 0)
                drop(id);
        }
    };
}

void GatewayIdentityService::drop(const QString& id)
{
    const auto it = _watched.find(id);
    if (it == _watched.end())
        return;
    Remover stop = std::move(it->second->stopTopic);
    _watched.erase(it);
    if (stop)
        stop();
}

void GatewayIdentityService::resetForSignOut()
{
    for (const QString& id : watchedIds())
        drop(id);
}

QStringList GatewayIdentityService::watchedIds() const
{
    QStringList ids;
    for (const auto& [id, watched] : _watched)
        ids.append(id);
    return ids;
}

void GatewayIdentityService::refetchAll()
{
    scheduleRead(watchedIds());
}

void GatewayIdentityService::scheduleRead(const QStringList& ids)
{
    for (const QString& id : ids) {
        if (!_pendingRead.contains(id))
            _pendingRead.append(id);
    }
    if (_pendingRead.isEmpty() || _readScheduled)
        return;
    QCoreApplication* loop = QCoreApplication::instance();
    if (!loop) {
        readPending(); // no event loop to wait for
        return;
    }
    _readScheduled = true;
    // After the current turn: every id asked for until then joins this one read.
    QMetaObject::invokeMethod(
        loop,
        [this, alive = _alive.guard()] {
            if (alive)
                readPending();
        },
        Qt::QueuedConnection);
}

void GatewayIdentityService::readPending()
{
    _readScheduled = false;
    QStringList ids;
    for (const QString& id : std::exchange(_pendingRead, {})) {
        if (_watched.count(id))
            ids.append(id);
    }
    if (!ids.isEmpty())
        spawn(fetchAndDeliver(this, _alive.guard(), _fetcher, std::move(ids)), "identity fetch");
}

QCoro::Task<void> GatewayIdentityService::fetchAndDeliver(GatewayIdentityService* self, AliveGuard alive,
                                                         IdentityFetcher fetcher, QStringList ids)
{
    QList<Json> entries;
    try {
        entries = co_await withTimeout(fetcher(std::move(ids)), kReadTimeoutMs);
    } catch (const TimeoutError&) {
        logCaughtFailure(logCategory("users.identity"), "fetching identities");
        co_return;
    } catch (const BackendApiException&) {
        // The server refused or failed (a 500 included): what it already told
        // stays, and the next reconnect fetches every watched id again.
        logCaughtFailure(logCategory("users.identity"), "fetching identities");
        co_return;
    } catch (const JsonFormatError&) {
        logCaughtFailure(logCategory("users.identity"), "reading fetched identities");
        co_return;
    }
    if (!alive)
        co_return;
    self->deliverRead(entries);
}

} // namespace tolvik
