#include "providers/marketplace/tool_detail_notifier.h"

#include "database/wallet/currency_cache_helper.h"
#include "models/common/record_json.h"
#include "providers/auth/signed_in_user.h"
#include "providers/session/account_snapshot_cache.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/async/async_errors.h"

#include <QTimer>

namespace tolvik {

namespace {

void toolDetailNote(const QString& line)
{
    qCDebug(logCategory("marketplace.tool")).noquote() << line;
}

Json toolDetailOrNull(const std::optional<QString>& value)
{
    return value ? Json(*value) : Json();
}

bool toolDetailSelfServe(const QString& kind)
{
    return kind == QLatin1String("cli") || kind == QLatin1String("http");
}

Json toolConnectionSnapshot(const ToolConnection& connection)
{
    return Json{{"id", connection.id},
                {"display_name", connection.displayName},
                {"method", connection.method},
                {"status", connection.status},
                {"last_error_code", toolDetailOrNull(connection.lastErrorCode)},
                {"scope", toolScopeWire(connection.scope)},
                {"tool_slug", toolDetailOrNull(connection.toolSlug)},
                {"usable", connection.usable}};
}

std::optional<QString> toolDetailEntry(const std::optional<QMap<QString, QString>>& answer, const QString& slug)
{
    if (!answer || !answer->contains(slug))
        return std::nullopt;
    return answer->value(slug);
}

ToolDetailState toolDetailWithInstalls(const ToolDetailState& state, std::optional<QString> user,
                                       std::optional<QString> team)
{
    return state.copyWith(std::nullopt, std::nullopt, std::nullopt, [&] { return user; }, [&] { return team; },
                          std::nullopt, true);
}

ToolDetailState toolDetailWithBusy(const ToolDetailState& state, std::optional<ToolScope> scope)
{
    return state.copyWith(std::nullopt, std::nullopt, std::nullopt, nullptr, nullptr, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, [scope] { return scope; });
}

bool toolDetailIsNotFound(const std::exception& error)
{
    const auto* refusal = plainBackendApiException(error);
    return refusal && refusal->status() == 404;
}

} // namespace

ToolDetailState ToolDetailState::copyWith(std::optional<std::optional<StoreTool>> tool_,
                                          std::optional<std::optional<QString>> categoryName_,
                                          std::optional<QList<StoreTool>> related_, Maybe userInstallationId_,
                                          Maybe teamInstallationId_, std::optional<QList<ToolConnection>> connections_,
                                          std::optional<bool> installsKnown_, std::optional<bool> isLoading_,
                                          std::optional<bool> notFound_,
                                          std::function<std::optional<ToolScope>()> busyScope_) const
{
    ToolDetailState copy = *this;
    if (tool_)
        copy.tool = std::move(*tool_);
    if (categoryName_)
        copy.categoryName = std::move(*categoryName_);
    if (related_)
        copy.related = std::move(*related_);
    if (userInstallationId_)
        copy.userInstallationId = userInstallationId_();
    if (teamInstallationId_)
        copy.teamInstallationId = teamInstallationId_();
    if (connections_)
        copy.connections = std::move(*connections_);
    if (installsKnown_)
        copy.installsKnown = *installsKnown_;
    if (isLoading_)
        copy.isLoading = *isLoading_;
    if (notFound_)
        copy.notFound = *notFound_;
    if (busyScope_)
        copy.busyScope = busyScope_();
    return copy;
}

QList<ConnectionMethod> ToolDetailState::selfServeMethods() const
{
    QList<ConnectionMethod> methods;
    if (tool)
        for (const ConnectionMethod& method : tool->connectionMethods)
            if (toolDetailSelfServe(method.kind))
                methods.append(method);
    return methods;
}

bool ToolDetailState::installedAt(ToolScope scope) const
{
    return scope == ToolScope::team ? teamInstallationId.has_value() : userInstallationId.has_value();
}

Json ToolDetailState::toJson() const
{
    Json relatedJson = Json::array();
    for (const StoreTool& entry : related)
        relatedJson.push_back(entry.toJson());
    Json connectionsJson = Json::array();
    for (const ToolConnection& connection : connections)
        connectionsJson.push_back(toolConnectionSnapshot(connection));
    return Json{{"tool", tool ? tool->toJson() : Json()},
                {"category_name", toolDetailOrNull(categoryName)},
                {"related", std::move(relatedJson)},
                {"user_installation", toolDetailOrNull(userInstallationId)},
                {"team_installation", toolDetailOrNull(teamInstallationId)},
                {"connections", std::move(connectionsJson)}};
}

ToolDetailState ToolDetailState::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    ToolDetailState state;
    if (const Json* tool = JsonRead::field(json, "tool"); tool && tool->is_object())
        state.tool = StoreTool::fromJson(*tool);
    state.categoryName = rj::optionalText(json, "category_name");
    for (const Json& entry : JsonRead::objectList(json, "related"))
        state.related.append(StoreTool::fromJson(entry));
    state.userInstallationId = rj::optionalText(json, "user_installation");
    state.teamInstallationId = rj::optionalText(json, "team_installation");
    for (const Json& entry : JsonRead::objectList(json, "connections"))
        state.connections.append(ToolConnection::fromJson(entry));
    state.installsKnown = true;
    state.isLoading = !state.tool.has_value();
    state.notFound = false;
    state.busyScope = std::nullopt;
    return state;
}

bool ToolDetailState::operator==(const ToolDetailState& other) const
{
    return toJson() == other.toJson() && installsKnown == other.installsKnown && isLoading == other.isLoading
        && notFound == other.notFound && busyScope == other.busyScope;
}

QString toolDetailCacheKey(const QString& slug, const std::optional<QString>& teamId)
{
    return QStringLiteral("marketplace:tool:") + slug + QLatin1Char(':') + teamId.value_or(QStringLiteral("-"));
}

ToolDetailNotifier::ToolDetailNotifier(QString slug, Deps deps)
    : StateNotifier(ToolDetailState{})
    , _slug(std::move(slug))
    , _deps(std::move(deps))
    , _service(_deps.service)
{
    spawn(load(QPointer<ToolDetailNotifier>(this)), "marketplace.tool.load");
}

QCoro::Task<void> ToolDetailNotifier::load(QPointer<ToolDetailNotifier> self)
{
    if (self->_deps.userId && self->_deps.cache) {
        SnapshotCache* cache = self->_deps.cache;
        const QString key = toolDetailCacheKey(self->_slug, self->_deps.teamId);
        try {
            const std::optional<Json> snapshot = co_await cache->read(key);
            // The server's tool may have come first: a snapshot never replaces it.
            if (self && self->alive() && snapshot && snapshot->is_object() && self->state().isLoading)
                self->setState(ToolDetailState::fromJson(*snapshot));
        } catch (const std::exception& error) {
            toolDetailNote(QStringLiteral("snapshot read failed: ") + QString::fromUtf8(error.what()));
        }
    }
    if (self && self->alive())
        co_await self->refreshTool();
}

QCoro::Task<void> ToolDetailNotifier::refreshTool()
{
    QPointer<ToolDetailNotifier> self(this);
    MarketplaceService* service = _service;
    const QString slug = _slug;
    StoreTool tool;
    try {
        tool = co_await service->getTool(slug);
    } catch (const std::exception& error) {
        if (!self || !self->alive())
            co_return;
        const bool missing = toolDetailIsNotFound(error);
        toolDetailNote(QStringLiteral("tool read failed: ") + QString::fromUtf8(error.what()));
        self->setState(self->state().copyWith(std::nullopt, std::nullopt, std::nullopt, nullptr, nullptr,
                                              std::nullopt, std::nullopt, false,
                                              missing ? std::optional<bool>(true) : std::nullopt));
        co_return;
    }
    if (!self || !self->alive())
        co_return;
    self->setState(self->state().copyWith(tool, std::nullopt, std::nullopt, nullptr, nullptr, std::nullopt,
                                          std::nullopt, false, false));
    // Started together; each writes only its own fields.
    QCoro::Task<void> installs = readInstalls(self);
    QCoro::Task<void> category = readCategory(self, tool);
    QCoro::Task<void> connections = readConnections(self);
    co_await std::move(installs);
    co_await std::move(category);
    co_await std::move(connections);
    co_await save(self);
}

QCoro::Task<void> ToolDetailNotifier::readInstalls(QPointer<ToolDetailNotifier> self)
{
    if (!self || !self->alive())
        co_return;
    MarketplaceService* service = self->_service;
    const QString slug = self->_slug;
    const std::optional<QString> teamId = self->_deps.teamId;
    try {
        QCoro::Task<QMap<QString, QString>> mine = service->getInstallations(ToolScope::user, std::nullopt);
        std::optional<QCoro::Task<QMap<QString, QString>>> team;
        if (teamId)
            team.emplace(service->getInstallations(ToolScope::team, teamId));
        const QMap<QString, QString> userAnswer = co_await std::move(mine);
        std::optional<QMap<QString, QString>> teamAnswer;
        if (team)
            teamAnswer = co_await std::move(*team);
        if (!self || !self->alive())
            co_return;
        self->setState(toolDetailWithInstalls(self->state(), toolDetailEntry(userAnswer, slug),
                                              toolDetailEntry(teamAnswer, slug)));
    } catch (const std::exception& error) {
        toolDetailNote(QStringLiteral("installations read failed: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> ToolDetailNotifier::readCategory(QPointer<ToolDetailNotifier> self, StoreTool tool)
{
    if (!self || !self->alive() || !tool.category)
        co_return;
    MarketplaceService* service = self->_service;
    const QString category = *tool.category;
    try {
        QCoro::Task<QMap<QString, QString>> names = service->getToolCategories();
        QCoro::Task<QList<StoreTool>> tools = service->getToolsInCategory(category);
        const QMap<QString, QString> nameAnswer = co_await std::move(names);
        const QList<StoreTool> toolAnswer = co_await std::move(tools);
        if (!self || !self->alive())
            co_return;
        QList<StoreTool> related;
        for (const StoreTool& other : toolAnswer) {
            if (other.slug == tool.slug)
                continue;
            related.append(other);
            if (related.size() == 6)
                break;
        }
        const QString name = nameAnswer.value(category, QStringLiteral("Other"));
        self->setState(self->state().copyWith(std::nullopt, std::optional<QString>(name), std::move(related)));
    } catch (const std::exception& error) {
        toolDetailNote(QStringLiteral("category read failed: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> ToolDetailNotifier::readConnections(QPointer<ToolDetailNotifier> self)
{
    if (!self || !self->alive() || !self->_deps.userId || self->state().selfServeMethods().isEmpty())
        co_return;
    MarketplaceService* service = self->_service;
    const QString slug = self->_slug;
    try {
        const QList<ToolConnection> all = co_await service->getConnections(self->_deps.teamId);
        if (!self || !self->alive())
            co_return;
        QList<ToolConnection> mine;
        for (const ToolConnection& connection : all)
            if (connection.toolSlug == slug && toolDetailSelfServe(connection.method))
                mine.append(connection);
        self->setState(self->state().copyWith(std::nullopt, std::nullopt, std::nullopt, nullptr, nullptr,
                                              std::move(mine)));
    } catch (const std::exception& error) {
        toolDetailNote(QStringLiteral("connections read failed: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> ToolDetailNotifier::save(QPointer<ToolDetailNotifier> self)
{
    if (!self || !self->alive() || !self->_deps.userId || !self->_deps.cache)
        co_return;
    SnapshotCache* cache = self->_deps.cache;
    const QString key = toolDetailCacheKey(self->_slug, self->_deps.teamId);
    try {
        co_await cache->save(key, self->state().toJson());
    } catch (const std::exception& error) {
        toolDetailNote(QStringLiteral("snapshot write failed: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<ToolCharge> ToolDetailNotifier::setInstalled(ToolScope scope, bool install)
{
    QPointer<ToolDetailNotifier> self(this);
    MarketplaceService* service = _service;
    const QString slug = _slug;
    const std::optional<QString> teamId = scope == ToolScope::team ? _deps.teamId : std::nullopt;
    setState(toolDetailWithBusy(state(), scope));
    ToolCharge charge;
    std::exception_ptr failure;
    try {
        if (install)
            charge = co_await service->installTool(slug, scope, teamId);
        else
            co_await service->uninstallTool(slug, scope, teamId);
        co_await readInstalls(self);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && self->alive())
        self->setState(toolDetailWithBusy(self->state(), std::nullopt));
    if (failure)
        std::rethrow_exception(failure);
    co_return charge;
}

QCoro::Task<bool> ToolDetailNotifier::connect(Json config, Json credentials, QString displayName,
                                              QString installationId, ConnectionMethod method,
                                              std::optional<QString> returnRoomId)
{
    QPointer<ToolDetailNotifier> self(this);
    MarketplaceService* service = _service;
    const bool resumed = co_await service->createConnection(installationId, displayName, method.key,
                                                            std::move(credentials), std::move(config), returnRoomId);
    if (self && self->alive() && self->_deps.connectionsChanged)
        self->_deps.connectionsChanged();
    co_await readConnections(self);
    co_await save(self);
    co_return resumed;
}

QCoro::Task<void> ToolDetailNotifier::disconnect(QString connectionId)
{
    QPointer<ToolDetailNotifier> self(this);
    MarketplaceService* service = _service;
    co_await service->deleteConnection(connectionId);
    if (!self || !self->alive())
        co_return;
    if (self->_deps.connectionsChanged)
        self->_deps.connectionsChanged();
    QList<ToolConnection> rest = self->state().connections;
    rest.removeIf([&](const ToolConnection& connection) { return connection.id == connectionId; });
    self->setState(self->state().copyWith(std::nullopt, std::nullopt, std::nullopt, nullptr, nullptr, std::move(rest)));
    co_await save(self);
}

const Provider<ValueNotifier<int>> toolConnectionsChangedProvider{
    "toolConnectionsChangedProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<int>>(0); }};

const FamilyProvider<ToolDetailNotifier, QString> toolDetailProvider{
    "toolDetailProvider",
    [](StateContainer& container, const QString& slug) {
        auto& cache = container.read(walletCacheProvider);
        auto& user = container.read(ownUserIdProvider);
        auto& team = container.read(activeWorkspaceTeamIdProvider);
        ToolDetailNotifier::Deps deps;
        deps.service = container.read(marketplaceServiceProvider).state();
        deps.cache = cache.state();
        deps.userId = user.state();
        deps.teamId = team.state();
        QPointer<ValueNotifier<int>> changes(&container.read(toolConnectionsChangedProvider));
        deps.connectionsChanged = [changes] {
            if (changes)
                changes->setState(changes->state() + 1);
        };
        auto notifier = std::make_unique<ToolDetailNotifier>(slug, std::move(deps));
        // Another user or workspace gets a holder of its own.
        QPointer<StateContainer> scope(&container);
        QPointer<ToolDetailNotifier> self(notifier.get());
        const auto renew = [scope, self, slug, &user, &team] {
            if (!self || self->isDisposed())
                return;
            if (user.state() == self->userId() && team.state() == self->teamId())
                return;
            QTimer::singleShot(0, scope.data(), [scope, self, slug] {
                if (scope && self && !self->isDisposed())
                    scope->remove(toolDetailProvider(slug));
            });
        };
        QObject::connect(&user, &StateNotifierBase::changed, notifier.get(), renew);
        QObject::connect(&team, &StateNotifierBase::changed, notifier.get(), renew);
        return notifier;
    },
    FamilyOptions{true}};

MarketplaceService& sessionMarketplace(AccountSession& session)
{
    return sessionService<MarketplaceService>(session, [](AccountSession& owner) {
        return std::make_unique<MarketplaceService>(BackendJsonClient(owner.credentials().currentToken));
    });
}

const Provider<AccountServiceNotifier<MarketplaceService>> marketplaceServiceProvider{
    "marketplaceServiceProvider", [](StateContainer& container) {
        return accountServiceHolder<MarketplaceService>(container, &sessionMarketplace,
                                                        [] { return std::make_unique<MarketplaceService>(BackendJsonClient::signedOut()); });
    }};

std::optional<QString> ToolDetailNotifier::refusalText(const std::exception_ptr& failure)
{
    if (const BackendApiException* refusal = failureAs<BackendApiException>(failure))
        return refusal->message();
    return std::nullopt;
}

} // namespace tolvik
