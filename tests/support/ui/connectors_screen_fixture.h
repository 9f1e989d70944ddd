#pragma once

#include "providers/connector_actions/connecting_connector_provider.h"
#include "providers/connectors/connector_services.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/connectors/google_connection_provider.h"
#include "providers/connectors/whatsapp_connection_notifier.h"
#include "providers/connectors/whatsapp_pairing_link.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/settings/connectors/connect_actions.h"
#include "services/backend/backend_api_exception.h"
#include "services/connectors/connectors_service.h"
#include "services/connectors/oauth_connections_service.h"
#include "utils/async/completer.h"
#include "utils/prefs/preferences.h"

#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_whatsapp_link.h"
#include "support/pump_until.h"
#include "support/fakes/scripted_connectors.h"
#include "support/fakes/scripted_marketplace.h"
#include "support/ui/snack_window.h"

#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tolvik::test {

// The OAuth side of the connectors screens: accounts from a field, connects
// that a test can hold back, and disconnects refused by id.
class ScreenOAuth final : public OAuthConnectionsService
{
public:
    // Out of line, so the table of virtuals and the coroutine bodies compile once, in the support library.
    ~ScreenOAuth() override;

    QList<OAuthAccount> accounts;
    std::optional<Completer<void>> listGate;
    std::optional<Completer<void>> authorizeGate;
    bool authorizeAnswer = true;
    std::exception_ptr authorizeFailure;
    QSet<QString> refuseDisconnect;
    std::exception_ptr moveFailure;
    QStringList calls;

    QCoro::Task<QList<OAuthAccount>> listAccounts() override
    {
        if (auto gate = std::exchange(listGate, std::nullopt))
            co_await gate->task();
        const QList<OAuthAccount> copy = accounts;
        co_return copy;
    }
    QCoro::Task<void> checkAccounts() override { co_return; }
    QCoro::Task<bool> authorize(QString provider, std::optional<QString> teamId) override
    {
        calls << QStringLiteral("authorize ") + provider + QLatin1Char(' ') + teamId.value_or(QStringLiteral("personal"));
        if (auto gate = std::exchange(authorizeGate, std::nullopt))
            co_await gate->task();
        if (authorizeFailure)
            std::rethrow_exception(authorizeFailure);
        co_return authorizeAnswer;
    }
    QCoro::Task<std::optional<QString>> moveConnection(QString connection, bool moveImports, QString provider,
                                                       std::optional<QString> teamId) override
    {
        calls << QStringLiteral("move ") + connection + (moveImports ? QStringLiteral(" imports") : QString());
        if (moveFailure)
            std::rethrow_exception(moveFailure);
        for (OAuthAccount& account : accounts) {
            if (account.id == connection && account.provider == provider)
                account.teamId = teamId;
        }
        co_return teamId;
    }
    QCoro::Task<void> disconnectAccount(QString accountId) override
    {
        calls << QStringLiteral("disconnect ") + accountId;
        if (refuseDisconnect.contains(accountId))
            throw BackendApiException(500, QStringLiteral("server_error"), QStringLiteral("Provider refused"));
        accounts.removeIf([&accountId](const OAuthAccount& account) { return account.id == accountId; });
        co_return;
    }

    // Vendor workspaces: connections by vendor; a read gate holds the next read back.
    QMap<QString, WorkspaceConnection> workspaces;
    std::optional<Completer<void>> workspaceGate;
    bool workspaceReadFails = false;
    std::optional<Completer<void>> connectWorkspaceGate;
    bool connectWorkspaceAnswer = true;
    std::exception_ptr connectWorkspaceFailure;
    std::optional<WorkspaceConnection> connectedAs; // what a connect leaves behind
    std::optional<Completer<void>> syncGate;
    QString syncAnswer = QStringLiteral("Syncing");
    std::exception_ptr workspaceWriteFailure; // sync and disconnect

    QCoro::Task<WorkspaceConnection> workspaceConnection(QString vendor, QString teamId) override
    {
        calls << QStringLiteral("read ") + vendor + QLatin1Char(' ') + teamId;
        if (auto gate = std::exchange(workspaceGate, std::nullopt))
            co_await gate->task();
        if (workspaceReadFails)
            throw BackendApiException(503, QStringLiteral("unavailable"), QStringLiteral("Unavailable"));
        WorkspaceConnection connection = workspaces.value(vendor);
        connection.vendor = vendor;
        connection.teamId = teamId;
        co_return connection;
    }
    QCoro::Task<bool> connectWorkspace(QString vendor, QString teamId) override
    {
        calls << QStringLiteral("connect ") + vendor + QLatin1Char(' ') + teamId;
        if (auto gate = std::exchange(connectWorkspaceGate, std::nullopt))
            co_await gate->task();
        if (connectWorkspaceFailure)
            std::rethrow_exception(connectWorkspaceFailure);
        if (connectWorkspaceAnswer && connectedAs)
            workspaces.insert(vendor, *connectedAs);
        co_return connectWorkspaceAnswer;
    }
    QCoro::Task<void> disconnectWorkspace(QString vendor, QString teamId) override
    {
        calls << QStringLiteral("disconnect ") + vendor + QLatin1Char(' ') + teamId;
        if (workspaceWriteFailure)
            std::rethrow_exception(workspaceWriteFailure);
        workspaces.remove(vendor);
        co_return;
    }
    QCoro::Task<QString> syncWorkspace(QString vendor, QString teamId) override
    {
        calls << QStringLiteral("sync ") + vendor + QLatin1Char(' ') + teamId;
        if (auto gate = std::exchange(syncGate, std::nullopt))
            co_await gate->task();
        if (workspaceWriteFailure)
            std::rethrow_exception(workspaceWriteFailure);
        co_return syncAnswer;
    }

    // Vendor workspaces: what the reads answer (their team id as set), and
    // writes refused by vendor team id, channel id or "home".
    QMap<QString, WorkspaceVendorTeams> vendorTeams;
    QMap<QString, WorkspaceVendorChannels> vendorChannels;
    bool vendorReadFails = false;
    std::optional<Completer<void>> vendorReadGate;
    std::optional<Completer<void>> vendorWriteGate;
    QSet<QString> refuseVendorWrite;

    QCoro::Task<WorkspaceVendorTeams> workspaceTeams(QString vendor, QString teamId) override
    {
        calls << QStringLiteral("teams ") + vendor + QLatin1Char(' ') + teamId;
        if (auto gate = std::exchange(vendorReadGate, std::nullopt))
            co_await gate->task();
        if (vendorReadFails)
            throw BackendApiException(500, QStringLiteral("server_error"), QStringLiteral("Vendor unreachable"));
        WorkspaceVendorTeams listed = vendorTeams.value(vendor);
        listed.vendor = vendor;
        co_return listed;
    }
    QCoro::Task<WorkspaceVendorChannels> workspaceChannels(QString vendor, QString teamId) override
    {
        calls << QStringLiteral("channels ") + vendor + QLatin1Char(' ') + teamId;
        if (auto gate = std::exchange(vendorReadGate, std::nullopt))
            co_await gate->task();
        if (vendorReadFails)
            throw BackendApiException(500, QStringLiteral("server_error"), QStringLiteral("Vendor unreachable"));
        WorkspaceVendorChannels listed = vendorChannels.value(vendor);
        listed.vendor = vendor;
        co_return listed;
    }
    QCoro::Task<FiledVendorTeam> fileWorkspaceTeam(QString vendor, QString, QString vendorTeamId,
                                                   std::optional<QString> groupId) override
    {
        calls << QStringLiteral("file ") + vendorTeamId + QLatin1Char(' ') + groupId.value_or(QStringLiteral("none"));
        co_await vendorWrite(vendorTeamId);
        FiledVendorTeam answer;
        for (WorkspaceVendorTeam& team : vendorTeams[vendor].teams) {
            if (team.id == vendorTeamId) {
                team.groupId = groupId;
                answer.team = team;
            }
        }
        answer.effect = QStringLiteral("Team filed");
        co_return answer;
    }
    QCoro::Task<WorkspaceHomeChange> setWorkspaceHome(QString vendor, QString,
                                                      std::optional<QString> vendorTeamId) override
    {
        calls << QStringLiteral("home ") + vendorTeamId.value_or(QStringLiteral("none"));
        co_await vendorWrite(QStringLiteral("home"));
        for (WorkspaceVendorTeam& team : vendorTeams[vendor].teams)
            team.home = team.id == vendorTeamId;
        co_return WorkspaceHomeChange{QStringLiteral("Home set"), vendorTeamId};
    }
    QCoro::Task<MirroredVendorChannel> mirrorWorkspaceChannel(QString vendor, QString, QString channelId,
                                                              std::optional<QString> roomId) override
    {
        calls << QStringLiteral("mirror ") + channelId + QLatin1Char(' ') + roomId.value_or(QStringLiteral("none"));
        co_await vendorWrite(channelId);
        MirroredVendorChannel answer;
        for (WorkspaceVendorChannel& channel : vendorChannels[vendor].channels) {
            if (roomId && channel.id != channelId && channel.roomId == roomId)
                channel.roomId.reset();
            if (channel.id == channelId) {
                channel.roomId = roomId;
                answer.channel = channel;
            }
        }
        co_return answer; // no effect text: the holder answers "Saved"
    }

private:
    QCoro::Task<void> vendorWrite(QString item)
    {
        if (auto gate = std::exchange(vendorWriteGate, std::nullopt))
            co_await gate->task();
        if (refuseVendorWrite.contains(item))
            throw BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("Only an owner or admin can change this."));
    }
};

// Every connector offers one read and one write tool; the list is the same for all.
class ScreenTools final : public ConnectorsService
{
public:
    ~ScreenTools() override;

    QStringList asked;
    QCoro::Task<QList<ConnectorTool>> connectorTools(QString connectorId) override
    {
        asked << connectorId;
        ConnectorTool read;
        read.name = QStringLiteral("search");
        read.isRead = true;
        read.defaultChoice = ToolChoice::Auto;
        read.waivable = true;
        ConnectorTool write;
        write.name = QStringLiteral("update");
        write.waivable = true;
        co_return QList<ConnectorTool>{read, write};
    }
};

inline OAuthAccount screenAccount(const char* id, const char* provider, std::optional<QString> teamId,
                                  const char* label = nullptr, bool invalid = false)
{
    OAuthAccount account;
    account.id = QString::fromLatin1(id);
    account.provider = QString::fromLatin1(provider);
    account.teamId = std::move(teamId);
    if (label)
        account.accountLabel = QString::fromUtf8(label);
    if (invalid)
        account.invalidAt = QStringLiteral("2026-01-01T00:00:00Z");
    return account;
}

inline const Provider<ValueNotifier<bool>> screenOnlineProvider{
    "screenOnlineProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(true); }};
inline const Provider<ValueNotifier<bool>> screenAdminProvider{
    "screenAdminProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(true); }};
// Features opened on top of the build channel's own decisions.
inline const Provider<ValueNotifier<QSet<int>>> screenOpenFeaturesProvider{
    "screenOpenFeaturesProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<QSet<int>>>(); }};
inline ConnectionWorkspace screenWorkspace(const char* shown = "t1")
{
    ConnectionWorkspace where;
    where.shownWorkspaceId = QString::fromLatin1(shown);
    where.personalWorkspaceId = QStringLiteral("p1");
    where.names = {{QStringLiteral("t1"), QStringLiteral("Acme")}, {QStringLiteral("t2"), QStringLiteral("Beta")}};
    return where;
}
inline const Provider<ValueNotifier<ConnectionWorkspace>> screenWorkspaceProvider{
    "screenWorkspaceProvider",
    [](StateContainer&) { return std::make_unique<ValueNotifier<ConnectionWorkspace>>(screenWorkspace()); }};

// A window state whose connectors holder is fed by scripted services for the
// user "u1" in the workspace "t1" (named "Acme"; the personal space is "p1").
class ConnectorsScreenFixture
{
public:
    // `apps`: what googleAppsProvider gives.
    // `extra`: further overrides of the window state (rooms, groups, ...).
    explicit ConnectorsScreenFixture(QStringList apps = {QStringLiteral("gmail"), QStringLiteral("calendar")},
                                     std::vector<ProviderOverride> extra = {})
    {
        google->state.gmailConnected = true;
        std::vector<ProviderOverride> overrides;
        overrides.push_back(activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("t1"))));
        overrides.push_back(connectorsUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u1"))));
        overrides.push_back(googleAppsProvider.overrideWithValue(apps));
        overrides.push_back(connectionWorkspaceProvider.overrideWith([](Watch& w) { return w.watch(screenWorkspaceProvider); }));
        overrides.push_back(isOnlineProvider.overrideWith([](Watch& w) { return w.watch(screenOnlineProvider); }));
        overrides.push_back(isActiveTeamAdminProvider.overrideWith([](Watch& w) { return w.watch(screenAdminProvider); }));
        overrides.push_back(featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature& feature) {
            return ComputedNotifier<FeaturePolicyDecision>::create(c, [feature](Watch& w) {
                if (w.watch(screenOpenFeaturesProvider).contains(int(feature)))
                    return FeaturePolicyDecision::open();
                FeaturePolicyContext context = w.watch(featurePolicyContextProvider);
                if (moduleScopeOf(feature) == ModuleScope::anyWorkspace)
                    context = context.withAnyWorkspaceModules(w.watch(anyWorkspaceModulesProvider));
                return resolveFeaturePolicy(feature, context);
            });
        }));
        overrides.push_back(googleConnectionProvider.overrideWith(
            [this](StateContainer&) { return std::make_unique<GoogleConnectionNotifier>(google); }));
        overrides.push_back(connectorsProvider.overrideWith([this](StateContainer& c) {
            auto notifier = std::make_unique<ConnectorsNotifier>(
                &c.read(googleConnectionProvider),
                ConnectorsNotifier::Services{&oauth, &mcp, &market, &prefs});
            notifier->setOwner(QStringLiteral("u1"), QStringLiteral("t1"));
            return notifier;
        }));
        overrides.push_back(whatsAppConnectionProvider.overrideWith([this](StateContainer&) {
            WhatsAppConnectionNotifier::Deps deps;
            deps.service = &link;
            deps.events = hand.source();
            deps.onConnect = hand.reconnects();
            return std::make_unique<WhatsAppConnectionNotifier>(std::move(deps));
        }));
        // The window's account's WhatsApp client (unpairing, pairing) is the fake link too.
        overrides.push_back(whatsAppApiServiceProvider.overrideWith(
            [this](StateContainer&) { return std::make_unique<AccountServiceNotifier<WhatsAppApiService>>(&link); }));
        for (ProviderOverride& more : extra)
            overrides.push_back(std::move(more));
        state = std::make_unique<StateContainer>(root, std::move(overrides));
    }

    ConnectorsNotifier& connectors() { return state->read(connectorsProvider); }
    // Reads the holder and waits for its first load.
    void loadConnectors()
    {
        ConnectorsNotifier& holder = connectors();
        pumpUntil([&] { return holder.state().loaded; });
    }
    void setOnline(bool online) { state->read(screenOnlineProvider).setState(online); }
    void setAdmin(bool admin) { state->read(screenAdminProvider).setState(admin); }
    void openFeature(AppFeature feature)
    {
        QSet<int> open = state->read(screenOpenFeaturesProvider).state();
        open.insert(int(feature));
        state->read(screenOpenFeaturesProvider).setState(open);
    }
    void showWorkspace(const ConnectionWorkspace& where) { state->read(screenWorkspaceProvider).setState(where); }

    ConnectActionServices services()
    {
        ConnectActionServices given;
        given.whatsApp.link = std::make_shared<WhatsAppPairingLink>(&link);
        given.whatsApp.events = hand.source();
        given.whatsApp.onConnect = hand.reconnects();
        return given;
    }

    bool snackSays(const QString& text)
    {
        return pumpUntil([&] {
            if (window.snacks->currentText() == text)
                return true;
            clock.advanceMs(50);
            return false;
        }, 3000);
    }

    FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ScreenOAuth oauth;
    ScreenTools tools;
    ScriptedMcp mcp;
    ScriptedMarketplace market;
    std::shared_ptr<ScriptedGoogle> google = std::make_shared<ScriptedGoogle>();
    FakeWhatsAppLink link;
    HandWhatsAppEvents hand;
    SnackWindow window{900, 700};
    StateContainer root;
    std::unique_ptr<StateContainer> state;
};

} // namespace tolvik::test
