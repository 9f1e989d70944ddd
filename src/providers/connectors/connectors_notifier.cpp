#include "providers/connectors/connectors_notifier.h"

#include "core/features/app_feature.h"
#include "models/common/record_json_lists.h"
#include "providers/connectors/connector_services.h"
#include "providers/connectors/google_connection_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/marketplace/tool_detail_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "utils/async/async_errors.h"
#include "services/connectors/mcp_service.h"
#include "services/connectors/oauth_connections_service.h"
#include "services/marketplace/marketplace_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "services/auth_http/api_error_message.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <utility>

namespace tolvik {

namespace connectors_notifier_detail {

const QString kSlackVendor = QStringLiteral("slack");
const QString kGooglePrefix = QStringLiteral("google:");

std::optional<WorkspaceVendorChannel> listedChannel(const ConnectorsState& state, const QString& vendor,
                                                    const QString& channelId)
{
    const auto channels = state.workspaceChannels.constFind(vendor);
    if (channels == state.workspaceChannels.cend())
        return std::nullopt;
    for (const WorkspaceVendorChannel& channel : channels->channels) {
        if (channel.id == channelId)
            return channel;
    }
    return std::nullopt;
}

// A cached value: a JSON text, or none.
std::optional<Json> decodedCache(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return parseJson(QByteArrayView(text->toUtf8()));
}

// Anything but a list is an empty list; entries that are no object are skipped.
// A record that does not read throws, which abandons the whole cache.
template <typename Record>
QList<Record> cachedList(const std::optional<Json>& value)
{
    QList<Record> out;
    if (!value || !value->is_array())
        return out;
    for (const Json& entry : *value) {
        if (entry.is_object())
            out.push_back(Record::fromJson(entry));
    }
    return out;
}

template <typename Record>
QList<Record> cachedMember(const Json& object, const char* key)
{
    const auto member = object.find(key);
    if (member == object.end())
        return {};
    return cachedList<Record>(std::optional<Json>(*member));
}

template <typename Record>
Json recordValues(const QMap<QString, Record>& records)
{
    Json list = Json::array();
    for (const Record& record : records)
        list.push_back(record.toJson());
    return list;
}

// Cached records of this workspace only, by vendor; those already held win.
template <typename Record>
QMap<QString, Record> cachedByVendor(const QList<Record>& cached, const QString& workspaceId,
                                     const QMap<QString, Record>& held)
{
    QMap<QString, Record> out;
    for (const Record& record : cached) {
        if (record.teamId == workspaceId)
            out.insert(record.vendor, record);
    }
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

QList<OAuthAccount> withoutGoogle(const QList<OAuthAccount>& accounts)
{
    QList<OAuthAccount> out;
    for (const OAuthAccount& account : accounts) {
        if (!account.isGoogle())
            out.push_back(account);
    }
    return out;
}

QList<OAuthAccount> googleOnly(const QList<OAuthAccount>& accounts)
{
    QList<OAuthAccount> out;
    for (const OAuthAccount& account : accounts) {
        if (account.isGoogle())
            out.push_back(account);
    }
    return out;
}

QList<OAuthAccount> derivedGoogle(const QList<GoogleConnectionItem>& google)
{
    QList<OAuthAccount> out;
    for (const GoogleConnectionItem& item : google)
        out.push_back(ConnectorsNotifier::googleAccountOf(item));
    return out;
}

// One part of a load: its answer, or none with the failure marked.
template <typename T>
QCoro::Task<std::optional<T>> loadPart(QCoro::Task<T> work, std::shared_ptr<bool> failed)
{
    try {
        co_return co_await std::move(work);
    } catch (const std::exception&) {
        *failed = true;
    }
    co_return std::nullopt;
}

QCoro::Task<QList<OAuthAccount>> checkedAccounts(OAuthConnectionsService& oauth)
{
    try {
        co_await oauth.checkAccounts();
    } catch (const std::exception&) {
        // A failed check still lets the list be read.
    }
    co_return co_await oauth.listAccounts();
}

QCoro::Task<GoogleConnectionState> settledGoogle(QPointer<GoogleConnectionNotifier> google)
{
    if (!google)
        throw std::runtime_error("no Google connection");
    co_return co_await google->settledValue();
}

QCoro::Task<QList<McpServer>> noMcpServers()
{
    co_return QList<McpServer>{};
}

// The teams with exactly that one at home; an id no vendor team has clears every mark.
std::function<WorkspaceVendorTeams(const WorkspaceVendorTeams&)> homeAt(const QString& id)
{
    return [id](const WorkspaceVendorTeams& teams) { return teams.withHome(id); };
}

// Only the named app's switch goes along.
std::optional<bool> switchFor(const QString& app, const char* name, bool on)
{
    return app == QLatin1String(name) ? std::optional<bool>(on) : std::nullopt;
}

BackendApiException connectorsNotListed(const char* message)
{
    return BackendApiException(std::nullopt, QString::fromLatin1(BackendApiException::kNotFound),
                               QString::fromUtf8(message));
}

} // namespace connectors_notifier_detail

namespace cnd = connectors_notifier_detail;

ConnectorsNotifier::ConnectorsNotifier(GoogleConnectionNotifier* google) : ConnectorsNotifier(google, Services{}) {}

ConnectorsNotifier::ConnectorsNotifier(GoogleConnectionNotifier* google, Services services)
    : StateNotifier(ConnectorsState{}), _google(google), _services(services)
{
    if (!_services.oauth) {
        OAuthConnectionsService::Deps deps;
        deps.tokens = [] { return std::optional<QString>(); };
        _ownOAuth = std::make_unique<OAuthConnectionsService>(std::move(deps));
        _services.oauth = _ownOAuth.get();
    }
    if (!_services.mcp) {
        _ownMcp = std::make_unique<McpService>(BackendJsonClient::signedOut());
        _services.mcp = _ownMcp.get();
    }
    if (!_services.marketplace) {
        _ownMarketplace = std::make_unique<MarketplaceService>(BackendJsonClient::signedOut());
        _services.marketplace = _ownMarketplace.get();
    }
    followGoogle();
}

ConnectorsNotifier::~ConnectorsNotifier()
{
    onDispose();
}

void ConnectorsNotifier::onDispose()
{
    QObject::disconnect(_googleFollow);
}

OAuthConnectionsService& ConnectorsNotifier::oauth() const
{
    return *_services.oauth;
}

McpService& ConnectorsNotifier::mcpService() const
{
    return *_services.mcp;
}

MarketplaceService& ConnectorsNotifier::marketplace() const
{
    return *_services.marketplace;
}

Preferences& ConnectorsNotifier::preferences() const
{
    return _services.preferences ? *_services.preferences : Preferences::instance();
}

OAuthAccount ConnectorsNotifier::googleAccountOf(const GoogleConnectionItem& item)
{
    OAuthAccount account;
    account.id = cnd::kGooglePrefix + item.googleEmail;
    account.provider = QStringLiteral("google");
    account.accountLabel = item.googleEmail;
    account.teamId = item.teamId;
    return account;
}

bool ConnectorsNotifier::stillFor(const Owner& owner) const
{
    return !isDisposed() && owner.epoch == _epoch && owner.userId == _userId && owner.workspaceId == _workspaceId;
}

void ConnectorsNotifier::setOwner(std::optional<QString> userId, std::optional<QString> workspaceId)
{
    if (isDisposed() || (userId == _userId && workspaceId == _workspaceId))
        return;
    const bool newUser = userId != _userId;
    _userId = std::move(userId);
    _workspaceId = std::move(workspaceId);
    ++_epoch;
    // Before the load below waits on it, so it waits for this user's answer.
    if (newUser && _google && !_google->isDisposed())
        _google->setUser(_userId);
    setState(ConnectorsState{});
    if (_userId)
        spawn(hydrate(owner()), "connectors hydrate");
}

void ConnectorsNotifier::followGoogle()
{
    if (!_google)
        return;
    QPointer<ConnectorsNotifier> self(this);
    _googleFollow = listen(*_google, this, [self](const GoogleConnectionView& view) {
        if (!self || self->isDisposed() || !self->_userId || view.loading || view.value.error)
            return;
        self->placeGoogle(QList<GoogleConnectionItem>(view.value.connections.begin(), view.value.connections.end()));
    });
}

void ConnectorsNotifier::placeGoogle(const QList<GoogleConnectionItem>& google)
{
    ConnectorsState next = state();
    next.google = google;
    next.accounts = cnd::derivedGoogle(google) + cnd::withoutGoogle(next.accounts);
    setState(std::move(next));
}

void ConnectorsNotifier::patchGoogle(const QString& googleEmail,
                                     const std::function<GoogleConnectionItem(const GoogleConnectionItem&)>& change)
{
    QList<GoogleConnectionItem> google = state().google;
    for (GoogleConnectionItem& item : google) {
        if (item.googleEmail == googleEmail)
            item = change(item);
    }
    placeGoogle(google);
    persist();
}

void ConnectorsNotifier::persist()
{
    if (isDisposed() || !_userId)
        return;
    const ConnectorsState& current = state();
    try {
        Preferences& prefs = preferences();
        prefs.setString(QString::fromLatin1(kAccountsKey) + *_userId,
                        QString::fromStdString(record_json::listJson(current.accounts).dump()));
        prefs.setString(QString::fromLatin1(kGoogleKey) + *_userId,
                        QString::fromStdString(record_json::listJson(current.google).dump()));
        if (_workspaceId) {
            Json workspace = Json::object();
            workspace["mcp"] = record_json::listJson(current.mcp);
            workspace["tools"] = record_json::listJson(current.tools);
            workspace["workspace_connections"] = cnd::recordValues(current.workspaceConnections);
            workspace["workspace_teams"] = cnd::recordValues(current.workspaceTeams);
            workspace["workspace_channels"] = cnd::recordValues(current.workspaceChannels);
            prefs.setString(QString::fromLatin1(kWorkspaceKey) + *_userId + QLatin1Char('_') + *_workspaceId,
                            QString::fromStdString(workspace.dump()));
        }
    } catch (const std::exception&) {
        // The cache is a convenience: the next load writes it again.
    }
}

void ConnectorsNotifier::reloadGoogle()
{
    if (_google && !_google->isDisposed())
        _google->invalidate();
}

void ConnectorsNotifier::startLoad()
{
    spawn(load(), "connectors load");
}

QCoro::Task<void> ConnectorsNotifier::hydrate(Owner was)
{
    QPointer<ConnectorsNotifier> self(this);
    try {
        const Preferences& prefs = preferences();
        const QList<OAuthAccount> accounts =
            cnd::cachedList<OAuthAccount>(cnd::decodedCache(prefs.getString(QString::fromLatin1(kAccountsKey) + *was.userId)));
        const QList<GoogleConnectionItem> google = cnd::cachedList<GoogleConnectionItem>(
            cnd::decodedCache(prefs.getString(QString::fromLatin1(kGoogleKey) + *was.userId)));
        std::optional<Json> workspace;
        if (was.workspaceId) {
            workspace = cnd::decodedCache(prefs.getString(QString::fromLatin1(kWorkspaceKey) + *was.userId
                                                          + QLatin1Char('_') + *was.workspaceId));
            if (workspace && !workspace->is_object())
                workspace.reset();
        }
        if (!stillFor(was))
            co_return;
        const Json members = workspace.value_or(Json::object());
        const QString workspaceId = was.workspaceId.value_or(QString());
        ConnectorsState next = state();
        next.accounts = accounts;
        next.google = google;
        next.mcp = cnd::cachedMember<McpServer>(members, "mcp");
        next.tools = cnd::cachedMember<ToolConnection>(members, "tools");
        next.workspaceConnections = cnd::cachedByVendor(cnd::cachedMember<WorkspaceConnection>(members, "workspace_connections"),
                                                        workspaceId, next.workspaceConnections);
        next.workspaceTeams = cnd::cachedByVendor(cnd::cachedMember<WorkspaceVendorTeams>(members, "workspace_teams"),
                                                  workspaceId, next.workspaceTeams);
        next.workspaceChannels = cnd::cachedByVendor(
            cnd::cachedMember<WorkspaceVendorChannels>(members, "workspace_channels"), workspaceId, next.workspaceChannels);
        setState(std::move(next));
    } catch (const std::exception&) {
        // An unreadable cache is as good as none.
    }
    if (!self || !self->stillFor(was))
        co_return;
    co_await self->load();
}

QCoro::Task<void> ConnectorsNotifier::load()
{
    if (isDisposed() || !_userId)
        co_return;
    QPointer<ConnectorsNotifier> self(this);
    const Owner was = owner();
    const quint64 serial = ++_loadSerial;
    auto failed = std::make_shared<bool>(false);

    // Started together; each part's failure is marked, not thrown.
    auto accountsPart = cnd::loadPart(cnd::checkedAccounts(oauth()), failed);
    auto googlePart = cnd::loadPart(cnd::settledGoogle(_google), failed);
    auto mcpPart = cnd::loadPart(was.workspaceId ? mcpService().listServers(*was.workspaceId) : cnd::noMcpServers(), failed);
    auto toolsPart = cnd::loadPart(marketplace().getConnections(was.workspaceId), failed);
    const std::optional<QList<OAuthAccount>> accounts = co_await std::move(accountsPart);
    const std::optional<GoogleConnectionState> google = co_await std::move(googlePart);
    const std::optional<QList<McpServer>> mcp = co_await std::move(mcpPart);
    const std::optional<QList<ToolConnection>> tools = co_await std::move(toolsPart);

    // A newer load (one a command started) has fresher answers than this one.
    if (!self || !self->stillFor(was) || serial != self->_loadSerial)
        co_return;
    const bool googleFailed = !google || google->error;
    ConnectorsState next = self->state();
    const QList<GoogleConnectionItem> newGoogle =
        googleFailed ? next.google : QList<GoogleConnectionItem>(google->connections.begin(), google->connections.end());
    if (accounts || !googleFailed) {
        const QList<OAuthAccount> googleAccounts =
            googleFailed ? cnd::googleOnly(next.accounts) : cnd::derivedGoogle(newGoogle);
        const QList<OAuthAccount> others = accounts ? cnd::withoutGoogle(*accounts) : cnd::withoutGoogle(next.accounts);
        next.accounts = googleAccounts + others;
    }
    next.google = newGoogle;
    next.mcp = was.workspaceId ? mcp.value_or(next.mcp) : QList<McpServer>{};
    next.tools = tools.value_or(next.tools);
    next.loaded = true;
    next.failed = *failed || googleFailed;
    self->setState(std::move(next));
    self->persist();
}

QCoro::Task<void> ConnectorsNotifier::loadCatalog()
{
    QPointer<ConnectorsNotifier> self(this);
    const Owner was = owner();
    QList<StoreTool> cached;
    try {
        cached = cnd::cachedList<StoreTool>(cnd::decodedCache(preferences().getString(QString::fromLatin1(kCatalogKey))));
    } catch (const std::exception&) {
        cached.clear();
    }
    if (stillFor(was) && !state().catalog && !cached.isEmpty()) {
        ConnectorsState next = state();
        next.catalog = cached;
        setState(std::move(next));
    }
    MarketplaceService& store = marketplace();
    try {
        const QList<StoreTool> fresh = co_await store.getToolCatalog();
        if (!self || !self->stillFor(was))
            co_return;
        ConnectorsState next = self->state();
        next.catalog = fresh;
        next.catalogFailed = false;
        next.catalogNoAnswer = false;
        self->setState(std::move(next));
        try {
            self->preferences().setString(QString::fromLatin1(kCatalogKey),
                                          QString::fromStdString(record_json::listJson(fresh).dump()));
        } catch (const std::exception&) {
        }
    } catch (const std::exception&) {
        // With nothing cached the page must not read the empty list as the store's answer.
        if (self && self->stillFor(was) && (!self->state().catalog || self->state().catalogFailed)) {
            ConnectorsState next = self->state();
            next.catalog = QList<StoreTool>{};
            next.catalogFailed = true;
            next.catalogNoAnswer = gaveNoAnswer(std::current_exception());
            self->setState(std::move(next));
        }
    }
}

QCoro::Task<bool> ConnectorsNotifier::connectGoogle(QStringList apps, std::optional<QString> account)
{
    QPointer<ConnectorsNotifier> self(this);
    const Owner was = owner();
    std::shared_ptr<GoogleConnections> google = _google ? _google->connections() : googleAuthConnections(nullptr);
    const bool connected = co_await google->connect(std::move(apps), was.workspaceId, std::move(account));
    if (connected && self && self->stillFor(was)) {
        self->reloadGoogle();
        self->startLoad();
    }
    co_return connected;
}

QCoro::Task<bool> ConnectorsNotifier::connectProvider(QString providerId, std::optional<QString> workspace)
{
    OAuthConnectionsService& service = oauth();
    co_return co_await service.authorize(std::move(providerId), std::move(workspace));
}

QCoro::Task<QStringList> ConnectorsNotifier::setGoogleApp(QString googleEmail, QString app, bool on)
{
    QPointer<ConnectorsNotifier> self(this);
    const Owner was = owner();
    std::optional<GoogleConnectionItem> remembered;
    for (const GoogleConnectionItem& item : state().google) {
        if (item.googleEmail == googleEmail) {
            remembered = item;
            break;
        }
    }
    if (!on)
        patchGoogle(googleEmail, [app](const GoogleConnectionItem& item) { return item.withApp(app); });
    std::shared_ptr<GoogleConnections> google = _google ? _google->connections() : googleAuthConnections(nullptr);
    std::optional<GoogleAppsChange> change;
    std::exception_ptr failure;
    try {
        change = co_await google->setApps(googleEmail, cnd::switchFor(app, "gmail", on), cnd::switchFor(app, "calendar", on),
                                          cnd::switchFor(app, "drive", on));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!on && remembered && self && self->stillFor(was))
            self->patchGoogle(googleEmail, [remembered](const GoogleConnectionItem&) { return *remembered; });
        std::rethrow_exception(failure);
    }
    if (self && self->stillFor(was)) {
        self->patchGoogle(googleEmail, [&change](const GoogleConnectionItem& item) {
            return item.copyWith(change->gmailEnabled, change->calendarEnabled, change->driveEnabled, true, change->teamId);
        });
    }
    co_return change->needsConsent;
}

QCoro::Task<void> ConnectorsNotifier::moveAccount(OAuthAccount account, bool moveImports)
{
    QPointer<ConnectorsNotifier> self(this);
    const Owner was = owner();
    OAuthConnectionsService& service = oauth();
    if (account.isGoogle()) {
        const QString email = account.id.mid(cnd::kGooglePrefix.size());
        const std::optional<QString> team =
            co_await service.moveConnection(email, false, QStringLiteral("google"), was.workspaceId);
        if (!self || !self->stillFor(was))
            co_return;
        self->patchGoogle(email, [&team](const GoogleConnectionItem& item) {
            return item.copyWith(std::nullopt, std::nullopt, std::nullopt, true, team);
        });
        // Else the load below would put back the Google answer from before the move.
        self->reloadGoogle();
        self->startLoad();
        co_return;
    }
    const std::optional<QString> team =
        co_await service.moveConnection(account.id, moveImports, account.provider, was.workspaceId);
    if (!self || !self->stillFor(was))
        co_return;
    ConnectorsState next = self->state();
    for (OAuthAccount& held : next.accounts) {
        if (held.id == account.id)
            held.teamId = team;
    }
    self->setState(std::move(next));
    self->persist();
    self->startLoad();
}

QCoro::Task<void> ConnectorsNotifier::disconnectAccount(OAuthAccount account)
{
    QPointer<ConnectorsNotifier> self(this);
    const Owner was = owner();
    if (account.isGoogle()) {
        std::shared_ptr<GoogleConnections> google = _google ? _google->connections() : googleAuthConnections(nullptr);
        co_await google->disconnect(account.id.mid(cnd::kGooglePrefix.size()));
        if (self)
            self->reloadGoogle();
    } else {
        co_await oauth().disconnectAccount(account.id);
    }
    if (!self || !self->stillFor(was))
        co_return;
    ConnectorsState next = self->state();
    next.accounts.removeIf([&account](const OAuthAccount& held) { return held.id == account.id; });
    self->setState(std::move(next));
    self->persist();
    self->startLoad();
}

void ConnectorsNotifier::placeMcp(const McpServer& server)
{
    ConnectorsState next = state();
    next.mcp.removeIf([&server](const McpServer& held) { return held.id == server.id; });
    next.mcp.push_back(server);
    setState(std::move(next));
    persist();
}

QCoro::Task<void> ConnectorsNotifier::disconnectMcp(McpServer server)
{
    QPointer<ConnectorsNotifier> self(this);
    const Owner was = owner();
    const QString id = server.id;
    co_await mcpService().disconnectServer(std::move(server));
    if (!self || !self->stillFor(was))
        co_return;
    ConnectorsState next = self->state();
    next.mcp.removeIf([&id](const McpServer& held) { return held.id == id; });
    self->setState(std::move(next));
    self->persist();
}

QCoro::Task<void> ConnectorsNotifier::deleteToolConnection(QString connectionId)
{
    QPointer<ConnectorsNotifier> self(this);
    const Owner was = owner();
    co_await marketplace().deleteConnection(connectionId);
    if (!self || !self->stillFor(was))
        co_return;
    ConnectorsState next = self->state();
    next.tools.removeIf([&connectionId](const ToolConnection& held) { return held.id == connectionId; });
    self->setState(std::move(next));
    self->persist();
}

template <class Entry>
void ConnectorsNotifier::placeEntry(QMap<QString, Entry> ConnectorsState::*entries, const Entry& entry)
{
    if (isDisposed() || entry.teamId != _workspaceId)
        return;
    ConnectorsState next = state();
    (next.*entries).insert(entry.vendor, entry);
    setState(std::move(next));
    persist();
}

template <class Entry>
void ConnectorsNotifier::showEntry(QMap<QString, Entry> ConnectorsState::*entries, const QString& vendor,
                                   const QString& teamId, const std::function<Entry(const Entry&)>& change)
{
    if (isDisposed())
        return;
    const QMap<QString, Entry>& held = state().*entries;
    const auto entry = held.constFind(vendor);
    if (entry == held.cend() || entry->teamId != teamId)
        return;
    placeEntry(entries, change(*entry));
}

template <class Entry>
QCoro::Task<void> ConnectorsNotifier::loadEntry(QString vendor, QMap<QString, Entry> ConnectorsState::*entries,
                                                QCoro::Task<Entry> (OAuthConnectionsService::*read)(QString, QString))
{
    QPointer<ConnectorsNotifier> self(this);
    const Owner was = owner();
    if (!was.userId || !was.workspaceId)
        co_return;
    OAuthConnectionsService& service = oauth();
    const Entry listed = co_await (service.*read)(vendor, *was.workspaceId);
    if (self && self->stillFor(was))
        self->placeEntry(entries, listed);
}

void ConnectorsNotifier::placeWorkspaceConnection(const WorkspaceConnection& connection)
{
    placeEntry(&ConnectorsState::workspaceConnections, connection);
}

void ConnectorsNotifier::placeWorkspaceTeams(const WorkspaceVendorTeams& teams)
{
    placeEntry(&ConnectorsState::workspaceTeams, teams);
}

void ConnectorsNotifier::placeWorkspaceChannels(const WorkspaceVendorChannels& channels)
{
    placeEntry(&ConnectorsState::workspaceChannels, channels);
}

void ConnectorsNotifier::showTeams(const QString& vendor, const QString& teamId,
                                   const std::function<WorkspaceVendorTeams(const WorkspaceVendorTeams&)>& change)
{
    showEntry(&ConnectorsState::workspaceTeams, vendor, teamId, change);
}

void ConnectorsNotifier::showChannels(const QString& vendor, const QString& teamId,
                                      const QList<WorkspaceVendorChannel>& channels)
{
    showEntry<WorkspaceVendorChannels>(&ConnectorsState::workspaceChannels, vendor, teamId,
                                       [&channels](const WorkspaceVendorChannels& held) { return held.withChannels(channels); });
}

QCoro::Task<bool> ConnectorsNotifier::loadWorkspaceConnection(QString vendor)
{
    QPointer<ConnectorsNotifier> self(this);
    const Owner was = owner();
    if (!was.userId || !was.workspaceId)
        co_return false;
    OAuthConnectionsService& service = oauth();
    std::optional<WorkspaceConnection> connection;
    try {
        connection = co_await service.workspaceConnection(vendor, *was.workspaceId);
    } catch (const std::exception&) {
        co_return false; // the caller shows what it had
    }
    if (self && self->stillFor(was))
        self->placeWorkspaceConnection(*connection);
    co_return true;
}

QCoro::Task<bool> ConnectorsNotifier::connectWorkspace(QString vendor)
{
    QPointer<ConnectorsNotifier> self(this);
    const Owner was = owner();
    if (!was.workspaceId)
        co_return false;
    const bool connected = co_await oauth().connectWorkspace(vendor, *was.workspaceId);
    if (connected && self && self->stillFor(was))
        co_await self->loadWorkspaceConnection(vendor);
    co_return connected;
}

QCoro::Task<void> ConnectorsNotifier::disconnectWorkspace(QString vendor)
{
    QPointer<ConnectorsNotifier> self(this);
    const Owner was = owner();
    if (!was.userId || !was.workspaceId)
        co_return;
    co_await oauth().disconnectWorkspace(vendor, *was.workspaceId);
    if (!self || !self->stillFor(was))
        co_return;
    WorkspaceConnection gone;
    gone.vendor = vendor;
    gone.teamId = *was.workspaceId;
    gone.parts = self->state().workspaceConnections.value(vendor).parts;
    self->placeWorkspaceConnection(gone);
}

QCoro::Task<QString> ConnectorsNotifier::syncWorkspace(QString vendor)
{
    if (!_workspaceId)
        throw std::logic_error("No workspace is active");
    co_return co_await oauth().syncWorkspace(vendor, *_workspaceId);
}

QCoro::Task<void> ConnectorsNotifier::loadWorkspaceTeams(QString vendor)
{
    return loadEntry(std::move(vendor), &ConnectorsState::workspaceTeams, &OAuthConnectionsService::workspaceTeams);
}

QCoro::Task<void> ConnectorsNotifier::loadWorkspaceChannels(QString vendor)
{
    return loadEntry(std::move(vendor), &ConnectorsState::workspaceChannels, &OAuthConnectionsService::workspaceChannels);
}

QCoro::Task<QString> ConnectorsNotifier::fileWorkspaceTeam(QString vendor, QString vendorTeamId,
                                                           std::optional<QString> groupId)
{
    QPointer<ConnectorsNotifier> self(this);
    const auto held = state().workspaceTeams.constFind(vendor);
    std::optional<WorkspaceVendorTeam> found;
    if (held != state().workspaceTeams.cend()) {
        for (const WorkspaceVendorTeam& team : held->teams) {
            if (team.id == vendorTeamId) {
                found = team;
                break;
            }
        }
    }
    if (!found)
        throw cnd::connectorsNotListed("This team is not listed here.");
    const QString teamId = held->teamId;
    const WorkspaceVendorTeam filed = found->filedIn(groupId);
    showTeams(vendor, teamId, [&filed](const WorkspaceVendorTeams& teams) { return teams.withTeam(filed); });
    OAuthConnectionsService& service = oauth();
    std::optional<FiledVendorTeam> answer;
    std::exception_ptr failure;
    try {
        answer = co_await service.fileWorkspaceTeam(vendor, teamId, vendorTeamId, groupId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            self->showTeams(vendor, teamId, [&found](const WorkspaceVendorTeams& teams) { return teams.withTeam(*found); });
        std::rethrow_exception(failure);
    }
    if (self) {
        const WorkspaceVendorTeam shown = answer->team.value_or(filed);
        self->showTeams(vendor, teamId, [&shown](const WorkspaceVendorTeams& teams) { return teams.withTeam(shown); });
    }
    co_return answer->effect.isEmpty() ? QStringLiteral("Saved") : answer->effect;
}

QCoro::Task<QString> ConnectorsNotifier::setWorkspaceHome(QString vendor, std::optional<QString> vendorTeamId)
{
    QPointer<ConnectorsNotifier> self(this);
    const auto held = state().workspaceTeams.constFind(vendor);
    if (held == state().workspaceTeams.cend())
        throw cnd::connectorsNotListed("This workspace's teams are not listed here.");
    const QString teamId = held->teamId;
    const std::optional<WorkspaceVendorTeam> home = held->home();
    const QString remembered = home ? home->id : QString();
    showTeams(vendor, teamId, cnd::homeAt(vendorTeamId.value_or(QString())));
    OAuthConnectionsService& service = oauth();
    std::optional<WorkspaceHomeChange> answer;
    std::exception_ptr failure;
    try {
        answer = co_await service.setWorkspaceHome(vendor, teamId, vendorTeamId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            self->showTeams(vendor, teamId, cnd::homeAt(remembered));
        std::rethrow_exception(failure);
    }
    if (self)
        self->showTeams(vendor, teamId, cnd::homeAt(answer->vendorTeamId.value_or(QString())));
    co_return answer->effect.isEmpty() ? QStringLiteral("Saved") : answer->effect;
}

QCoro::Task<QString> ConnectorsNotifier::mirrorWorkspaceChannel(QString vendor, QString channelId,
                                                                std::optional<QString> roomId)
{
    QPointer<ConnectorsNotifier> self(this);
    const std::optional<WorkspaceVendorChannel> channel = cnd::listedChannel(state(), vendor, channelId);
    if (!channel)
        throw cnd::connectorsNotListed("This channel is not listed here.");
    const WorkspaceVendorChannels held = state().workspaceChannels.value(vendor);
    const QString teamId = held.teamId;
    QList<WorkspaceVendorChannel> displaced;
    if (roomId) {
        for (const WorkspaceVendorChannel& other : held.channels) {
            if (other.id != channelId && other.roomId == roomId)
                displaced.push_back(other);
        }
    }
    const WorkspaceVendorChannel mirrored = channel->mirroredInto(roomId);
    QList<WorkspaceVendorChannel> shown{mirrored};
    for (const WorkspaceVendorChannel& other : displaced)
        shown.push_back(other.mirroredInto(std::nullopt));
    showChannels(vendor, teamId, shown);
    OAuthConnectionsService& service = oauth();
    std::optional<MirroredVendorChannel> answer;
    std::exception_ptr failure;
    try {
        answer = co_await service.mirrorWorkspaceChannel(vendor, teamId, channelId, roomId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            self->showChannels(vendor, teamId, QList<WorkspaceVendorChannel>{*channel} + displaced);
        std::rethrow_exception(failure);
    }
    if (self)
        self->showChannels(vendor, teamId, {answer->channel.value_or(mirrored)});
    co_return answer->effect.isEmpty() ? QStringLiteral("Saved") : answer->effect;
}

QCoro::Task<QString> ConnectorsNotifier::stopMirroringRoom(QString roomId)
{
    QPointer<ConnectorsNotifier> self(this);
    const QString vendor = cnd::kSlackVendor;
    co_await loadWorkspaceChannels(vendor);
    if (!self || self->isDisposed())
        co_return QString();
    std::optional<QString> mirroring;
    for (const WorkspaceVendorChannel& channel : self->state().workspaceChannels.value(vendor).channels) {
        if (channel.roomId == roomId) {
            mirroring = channel.id;
            break;
        }
    }
    if (!mirroring)
        throw cnd::connectorsNotListed("Slack no longer lists the channel this room mirrors.");
    co_return co_await self->mirrorWorkspaceChannel(vendor, *mirroring, std::nullopt);
}

QString ConnectionWorkspace::nameOf(const std::optional<QString>& workspaceId) const
{
    const std::optional<QString> id = workspaceId ? workspaceId : personalWorkspaceId;
    if (!id)
        return QStringLiteral("Personal");
    const auto named = names.constFind(*id);
    if (named != names.cend())
        return *named;
    if (id == personalWorkspaceId)
        return QStringLiteral("Personal");
    return QStringLiteral("another workspace");
}

bool ConnectionWorkspace::isHere(const std::optional<QString>& workspaceId) const
{
    const std::optional<QString> id = workspaceId ? workspaceId : personalWorkspaceId;
    if (!id || !shownWorkspaceId)
        return true;
    return *id == *shownWorkspaceId;
}

const Computed<std::optional<QString>> connectorsUserIdProvider{
    "connectorsUserIdProvider", [](Watch& w) { return w.watch(signedInUserIdProvider); }};

const Computed<ConnectionWorkspace> connectionWorkspaceProvider{"connectionWorkspaceProvider", [](Watch& w) {
    ConnectionWorkspace workspace;
    workspace.shownWorkspaceId = w.watch(activeWorkspaceTeamIdProvider);
    workspace.personalWorkspaceId = w.watch(personalTeamIdProvider);
    for (const Team& team : w.watch(myTeamsProvider).teams)
        workspace.names.insert(team.id, team.name);
    return workspace;
}};

const Computed<QStringList> googleAppsProvider{"googleAppsProvider", [](Watch& w) {
    QStringList apps{QStringLiteral("gmail"), QStringLiteral("calendar")};
    if (w.watch(featurePolicyDecisionProvider(AppFeature::googleDrive)).available)
        apps << QStringLiteral("drive");
    return apps;
}};

const Provider<ConnectorsNotifier> connectorsProvider{"connectorsProvider", [](StateContainer& container) {
    ConnectorsNotifier::Services services;
    services.oauth = container.read(oauthConnectionsServiceProvider).state();
    services.mcp = container.read(mcpServiceProvider).state();
    services.marketplace = container.read(marketplaceServiceProvider).state();
    auto notifier = std::make_unique<ConnectorsNotifier>(&container.read(googleConnectionProvider), services);
    QPointer<ComputedNotifier<std::optional<QString>>> user(&container.read(connectorsUserIdProvider));
    QPointer<ComputedNotifier<std::optional<QString>>> workspace(&container.read(activeWorkspaceTeamIdProvider));
    QPointer<ConnectorsNotifier> self(notifier.get());
    const auto follow = [self, user, workspace] {
        if (self && user && workspace && !self->isDisposed())
            self->setOwner(user->state(), workspace->state());
    };
    listen(*user, notifier.get(), [follow](const std::optional<QString>&) { follow(); });
    listen(*workspace, notifier.get(), [follow](const std::optional<QString>&) { follow(); });
    // A connection made or removed on a tool's page: the list reads the tool connections again.
    listen(container.read(toolConnectionsChangedProvider), notifier.get(), [self](int) {
        if (self && !self->isDisposed())
            spawn(self->load(), "connectors after a tool connection changed");
    });
    follow();
    return notifier;
}};

QString ConnectorsNotifier::moveFailureText(const std::exception_ptr& failure)
{
    if (const BackendApiException* refusal = failureAs<BackendApiException>(failure); refusal && refusal->status() == 403)
        return QStringLiteral("That workspace isn't available for this account.");
    return QStringLiteral("Couldn't move the account. Check your connection and try again.");
}

QString ConnectorsNotifier::failureText(const std::exception_ptr& failure, const QString& fallback)
{
    return apiErrorMessage(failure, fallback);
}

} // namespace tolvik
