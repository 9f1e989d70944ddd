#include "services/connectors/oauth_connections_service.h"

#include "core/links/desktop_links.h"
#include "core/links/uri_encoding.h"
#include "models/common/record_json.h"
#include "models/common/record_json_lists.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QPointer>
#include <QUrl>

#include <memory>
#include <utility>

namespace tolvik {
namespace {

const QString kOAuthDebugTag = QStringLiteral("OAuthConnections");

QString oauthWorkspacePath(const QString& vendor, const QString& teamId, const QString& suffix = {})
{
    return QStringLiteral("/oauth/workspace/") + BackendJsonClient::pathPart(vendor) + suffix
        + QStringLiteral("?team_id=") + encodeQueryComponent(teamId);
}

Json oauthTextOrNull(const std::optional<QString>& value)
{
    return value ? Json(*value) : Json();
}

// One member, kept as null when there is no value.
Json oauthBody(const char* key, const std::optional<QString>& value)
{
    Json body = Json::object();
    body[key] = oauthTextOrNull(value);
    return body;
}

QString oauthEffectOr(const Json& reply, const QString& fallback)
{
    return record_json::optionalText(reply, "effect").value_or(fallback);
}

QCoro::Task<bool> oauthNotConnectedYet()
{
    co_return false;
}

QCoro::Task<void> oauthCatchUpCheck(Completer<bool> settled, std::function<QCoro::Task<bool>()> check,
                                    QString provider)
{
    if (settled.isDone())
        co_return;
    try {
        if (co_await check())
            settled.complete(true);
    } catch (const BackendApiException& error) {
        // Offline or refused for now: the next gateway opening reads again.
        debugTagged(kOAuthDebugTag, provider + QStringLiteral(" catch-up read failed: ") + error.toString());
    }
}

} // namespace

OAuthConnectionsService::OAuthConnectionsService(Deps deps)
    : _client(deps.tokens)
    , _deps(std::move(deps))
{
    if (!_deps.openUrl)
        _deps.openUrl = [](const QUrl& url) { return openWebLink(url.toString(QUrl::FullyEncoded)); };
    if (!_deps.integrations)
        _deps.integrations = [](std::function<void(InboxEvent)>) { return std::function<void()>([] {}); };
}

OAuthConnectionsService::~OAuthConnectionsService()
{
    _alive.invalidate();
}

OAuthConnectionsService::IntegrationEvents OAuthConnectionsService::integrationsOf(ChatInboxRouter& router)
{
    QPointer<ChatInboxRouter> source(&router);
    return [source](std::function<void(InboxEvent)> sink) -> std::function<void()> {
        if (!source)
            return [] {};
        const auto connection = QObject::connect(source.data(), &ChatInboxRouter::integrations, source.data(),
                                                 [sink = std::move(sink)](const InboxEvent& event) { sink(event); });
        return [connection] { QObject::disconnect(connection); };
    };
}

QCoro::Task<QList<OAuthAccount>> OAuthConnectionsService::listAccounts()
{
    const Json reply = jsonObject(co_await _client.get(QStringLiteral("/oauth/connections")));
    co_return record_json::objectList(reply, "connections", &OAuthAccount::fromJson);
}

QCoro::Task<void> OAuthConnectionsService::checkAccounts()
{
    (void)co_await _client.get(QStringLiteral("/oauth/status"));
}

QCoro::Task<bool> OAuthConnectionsService::authorize(QString provider, std::optional<QString> teamId)
{
    const QString path = QStringLiteral("/oauth/") + BackendJsonClient::pathPart(provider) + QStringLiteral("/authorize");
    Json query = Json::object();
    if (teamId)
        query["team_id"] = *teamId;
    // The account can sign out while a read is out, taking this service with it.
    const AliveGuard alive = _alive.guard();
    const Json reply = jsonObject(co_await _client.get(path, std::move(query)));
    if (!alive)
        throw BackendApiException::notAuthenticated();
    const std::optional<QString> url = record_json::optionalText(reply, "url");
    if (!url || url->isEmpty()) {
        debugTagged(kOAuthDebugTag, provider + QStringLiteral(" sign-in returned no URL"));
        co_return false;
    }
    const int baseline = co_await workingAccounts(provider);
    if (!alive)
        throw BackendApiException::notAuthenticated();
    if (!open(*url)) {
        debugTagged(kOAuthDebugTag, provider + QStringLiteral(" sign-in page did not open"));
        co_return false;
    }
    co_return co_await awaitConnected(provider, accountsCheck(provider, baseline));
}

QCoro::Task<std::optional<QString>> OAuthConnectionsService::moveConnection(QString connection, bool moveImports,
                                                                            QString provider,
                                                                            std::optional<QString> teamId)
{
    Json body = Json::object();
    body["provider"] = provider;
    body["connection"] = connection;
    body["team_id"] = oauthTextOrNull(teamId);
    body["move_imports"] = moveImports;
    const Json reply = jsonObject(co_await _client.post(QStringLiteral("/oauth/connections/move"), std::move(body)));
    co_return record_json::optionalText(reply, "team_id");
}

QCoro::Task<void> OAuthConnectionsService::disconnectAccount(QString accountId)
{
    const QString path = QStringLiteral("/oauth/connections/") + BackendJsonClient::pathPart(accountId);
    (void)co_await _client.del(path);
}

QCoro::Task<WorkspaceConnection> OAuthConnectionsService::workspaceConnection(QString vendor, QString teamId)
{
    const QString path = oauthWorkspacePath(vendor, teamId);
    co_return WorkspaceConnection::fromJson(jsonObject(co_await _client.get(path)));
}

QCoro::Task<bool> OAuthConnectionsService::connectWorkspace(QString vendor, QString teamId)
{
    // The account can sign out while a request is out, taking this service with it.
    const AliveGuard alive = _alive.guard();
    const WorkspaceConnection before = co_await workspaceConnection(vendor, teamId);
    if (!alive)
        throw BackendApiException::notAuthenticated();
    const QString path = oauthWorkspacePath(vendor, teamId, QStringLiteral("/connect"));
    const Json reply = jsonObject(co_await _client.post(path));
    if (!alive)
        throw BackendApiException::notAuthenticated();
    const std::optional<QString> url = record_json::optionalText(reply, "url");
    if (!url || url->isEmpty())
        throw BackendApiException(std::nullopt, QStringLiteral("no_url"),
                                  QStringLiteral("No sign-in page came back. Try again."), Json::object());
    if (!open(*url)) {
        debugTagged(kOAuthDebugTag, vendor + QStringLiteral(" workspace sign-in did not open"));
        co_return false;
    }
    co_return co_await awaitConnected(WorkspaceConnection::providerOf(vendor),
                                      workspaceCheck(vendor, teamId, before.connected));
}

QCoro::Task<void> OAuthConnectionsService::disconnectWorkspace(QString vendor, QString teamId)
{
    const QString path = oauthWorkspacePath(vendor, teamId);
    (void)co_await _client.del(path);
}

QCoro::Task<QString> OAuthConnectionsService::syncWorkspace(QString vendor, QString teamId)
{
    const QString path = oauthWorkspacePath(vendor, teamId, QStringLiteral("/sync"));
    const Json reply = jsonObject(co_await _client.post(path));
    co_return oauthEffectOr(reply, QStringLiteral("Syncing"));
}

QCoro::Task<WorkspaceVendorTeams> OAuthConnectionsService::workspaceTeams(QString vendor, QString teamId)
{
    const QString path = oauthWorkspacePath(vendor, teamId, QStringLiteral("/teams"));
    co_return WorkspaceVendorTeams::fromJson(jsonObject(co_await _client.get(path)));
}

QCoro::Task<FiledVendorTeam> OAuthConnectionsService::fileWorkspaceTeam(QString vendor, QString teamId,
                                                                        QString vendorTeamId,
                                                                        std::optional<QString> groupId)
{
    const QString path =
        oauthWorkspacePath(vendor, teamId, QStringLiteral("/teams/") + BackendJsonClient::pathPart(vendorTeamId));
    const Json reply = jsonObject(co_await _client.put(path, oauthBody("group_id", groupId)));
    FiledVendorTeam filed;
    filed.effect = oauthEffectOr(reply, QStringLiteral("Saved"));
    if (const Json* team = JsonRead::object(reply, "team"))
        filed.team = WorkspaceVendorTeam::fromJson(*team);
    co_return filed;
}

QCoro::Task<WorkspaceHomeChange> OAuthConnectionsService::setWorkspaceHome(QString vendor, QString teamId,
                                                                           std::optional<QString> vendorTeamId)
{
    const QString path = oauthWorkspacePath(vendor, teamId, QStringLiteral("/home"));
    const Json reply = jsonObject(co_await _client.put(path, oauthBody("vendor_team_id", vendorTeamId)));
    WorkspaceHomeChange change;
    change.effect = oauthEffectOr(reply, QStringLiteral("Saved"));
    change.vendorTeamId = vendorTeamId;
    if (reply.contains("vendor_team_id"))
        change.vendorTeamId = record_json::optionalText(reply, "vendor_team_id");
    co_return change;
}

QCoro::Task<WorkspaceVendorChannels> OAuthConnectionsService::workspaceChannels(QString vendor, QString teamId)
{
    const QString path = oauthWorkspacePath(vendor, teamId, QStringLiteral("/channels"));
    co_return WorkspaceVendorChannels::fromJson(jsonObject(co_await _client.get(path)));
}

QCoro::Task<MirroredVendorChannel> OAuthConnectionsService::mirrorWorkspaceChannel(QString vendor, QString teamId,
                                                                                   QString channelId,
                                                                                   std::optional<QString> roomId)
{
    const QString path =
        oauthWorkspacePath(vendor, teamId, QStringLiteral("/channels/") + BackendJsonClient::pathPart(channelId));
    const Json reply = jsonObject(co_await _client.put(path, oauthBody("room_id", roomId)));
    MirroredVendorChannel mirrored;
    mirrored.effect = oauthEffectOr(reply, QStringLiteral("Saved"));
    if (const Json* channel = JsonRead::object(reply, "channel"))
        mirrored.channel = WorkspaceVendorChannel::fromJson(*channel);
    co_return mirrored;
}

QCoro::Task<int> OAuthConnectionsService::workingAccounts(QString provider)
{
    const QString path = QStringLiteral("/oauth/connections/") + BackendJsonClient::pathPart(provider);
    const Json reply = jsonObject(co_await _client.get(path));
    int working = 0;
    if (const Json* list = record_json::optionalList(reply, "connections")) {
        for (const Json& entry : *list) {
            if (entry.is_object() && !JsonRead::has(entry, "invalid_at"))
                ++working;
        }
    }
    co_return working;
}

QCoro::Task<bool> OAuthConnectionsService::moreWorkingAccountsThan(QString provider, int baseline)
{
    co_return co_await workingAccounts(std::move(provider)) > baseline;
}

QCoro::Task<bool> OAuthConnectionsService::workspaceNowConnected(QString vendor, QString teamId, bool wasConnected)
{
    // A connection that was there before says nothing about this sign-in.
    if (wasConnected)
        co_return false;
    co_return (co_await workspaceConnection(std::move(vendor), std::move(teamId))).connected;
}

std::function<QCoro::Task<bool>()> OAuthConnectionsService::accountsCheck(const QString& provider, int baseline)
{
    return [this, alive = _alive.guard(), provider, baseline] {
        return alive.isAlive() ? moreWorkingAccountsThan(provider, baseline) : oauthNotConnectedYet();
    };
}

std::function<QCoro::Task<bool>()> OAuthConnectionsService::workspaceCheck(const QString& vendor, const QString& teamId,
                                                                           bool wasConnected)
{
    return [this, alive = _alive.guard(), vendor, teamId, wasConnected] {
        return alive.isAlive() ? workspaceNowConnected(vendor, teamId, wasConnected) : oauthNotConnectedYet();
    };
}

// What one wait holds until it is settled.
struct OAuthConnectionsService::Wait
{
    Completer<bool> settled;
    std::shared_ptr<GatewayCatchUp<InboxEvent>> catchUp;
    std::function<void()> releaseEvents;
    TimerHandle limit;
};

OAuthConnectionsService::Wait OAuthConnectionsService::startWait(const QString& provider,
                                                                 std::function<QCoro::Task<bool>()> check)
{
    Wait wait;
    Completer<bool> settled = wait.settled;
    // The provider's event settles the wait at once. It is not held back behind a catch-up read
    // in flight, as a catch-up holds its events: it depends on nothing that read gives, and a slow
    // or silent backend would keep a consent that has arrived waiting for that read to end.
    wait.releaseEvents = _deps.integrations([settled, provider](InboxEvent event) mutable {
        if (JsonRead::text(event.data, "provider") == provider)
            settled.complete(true);
    });
    GatewayCatchUp<InboxEvent>::Options options;
    options.onConnect = _deps.onConnect;
    wait.catchUp = std::make_shared<GatewayCatchUp<InboxEvent>>(
        GatewayCatchUp<InboxEvent>::Apply{},
        [settled, check = std::move(check), provider] { return oauthCatchUpCheck(settled, check, provider); },
        nullptr, std::move(options));
    wait.limit = Scheduler::instance().singleShot(kWaitLimitMs, [settled]() mutable { settled.complete(false); });
    return wait;
}

QCoro::Task<bool> OAuthConnectionsService::awaitConnected(QString provider, std::function<QCoro::Task<bool>()> check)
{
    Wait wait = startWait(provider, std::move(check));
    const bool connected = co_await wait.settled.task();
    wait.limit.cancel();
    if (auto release = std::exchange(wait.releaseEvents, nullptr))
        release();
    wait.catchUp->dispose();
    co_return connected;
}

bool OAuthConnectionsService::open(const QString& address) const
{
    return _deps.openUrl(QUrl(address.trimmed(), QUrl::StrictMode));
}

} // namespace tolvik
