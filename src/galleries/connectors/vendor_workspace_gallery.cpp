#include "galleries/connectors/vendor_workspace_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_sample_records.h"
#include "galleries/kit/gallery_empty_connectors.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/connectors/google_connection_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/settings/connectors/connector_detail_screen.h"
#include "services/connectors/mcp_service.h"
#include "services/connectors/oauth_connections_service.h"
#include "services/marketplace/marketplace_service.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/settings/connectors/workspace_vendor_lists.h"

#include <QCoreApplication>
#include <QPalette>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {

namespace vendor_workspace_gallery_detail {

constexpr const char* kVendorGalleryWorkspace = "acme";

// The vendor side of the fixture: Slack with channels, Linear with teams and a home.
class VendorGalleryOAuth final : public OAuthConnectionsService
{
public:
    QCoro::Task<QList<OAuthAccount>> listAccounts() override { co_return QList<OAuthAccount>{}; }
    QCoro::Task<void> checkAccounts() override { co_return; }
    QCoro::Task<WorkspaceConnection> workspaceConnection(QString vendor, QString teamId) override
    {
        Json parts = vendor == QLatin1String("slack") ? Json::array({"sync", "channels"})
                                                      : Json::array({"sync", "teams", "home"});
        co_return WorkspaceConnection::fromJson(Json{{"vendor", vendor.toStdString()},
                                                     {"team_id", teamId.toStdString()},
                                                     {"connected", true},
                                                     {"account_label", vendor == QLatin1String("slack") ? "Acme HQ" : "Acme"},
                                                     {"connected_at", "2026-11-03T09:30:00Z"},
                                                     {"parts", parts}});
    }
    QCoro::Task<WorkspaceVendorTeams> workspaceTeams(QString vendor, QString teamId) override
    {
        Json teams = Json::array();
        if (vendor == QLatin1String("linear")) {
            teams.push_back(Json{{"id", "lin-eng"}, {"key", "ENG"}, {"name", "Engineering"}, {"group_id", "grp-eng"}, {"home", true}});
            teams.push_back(Json{{"id", "lin-ops"}, {"key", "OPS"}, {"name", "Operations"}, {"group_id", nullptr}, {"home", false}});
            teams.push_back(Json{{"id", "lin-des"}, {"key", "DES"}, {"name", "Design"}, {"group_id", "grp-gone"}, {"home", false}});
        }
        co_return WorkspaceVendorTeams::fromJson(
            Json{{"vendor", vendor.toStdString()}, {"team_id", teamId.toStdString()}, {"teams", teams}});
    }
    QCoro::Task<WorkspaceVendorChannels> workspaceChannels(QString vendor, QString teamId) override
    {
        Json channels = Json::array();
        if (vendor == QLatin1String("slack")) {
            channels.push_back(Json{{"id", "C-general"}, {"name", "general"}, {"room_id", "room-general"}});
            channels.push_back(Json{{"id", "C-design"}, {"name", "design"}, {"room_id", nullptr}});
            channels.push_back(Json{{"id", "C-support"}, {"name", "support"}, {"room_id", "room-elsewhere"}});
        }
        co_return WorkspaceVendorChannels::fromJson(
            Json{{"vendor", vendor.toStdString()}, {"team_id", teamId.toStdString()}, {"channels", channels}});
    }
    // The vendor's page never answers here.
    QCoro::Task<bool> connectWorkspace(QString, QString) override
    {
        co_await _never.task();
        co_return false;
    }

private:
    Completer<void> _never;
};

class VendorGalleryGoogle final : public GoogleConnections
{
public:
    QCoro::Task<GoogleConnectionState> read() override { co_return GoogleConnectionState{}; }
    QCoro::Task<bool> connect(QStringList, std::optional<QString>, std::optional<QString>) override { co_return false; }
    QCoro::Task<void> disconnect(QString) override { co_return; }
    QCoro::Task<GoogleAppsChange> setApps(QString, std::optional<bool>, std::optional<bool>, std::optional<bool>) override
    {
        co_return GoogleAppsChange{};
    }
};

ChatRoom vendorGalleryRoom(const char* id, const char* name, const char* mirrors = nullptr)
{
    ChatRoom room = gallerySampleRoom(id, name, QString::fromLatin1(kVendorGalleryWorkspace));
    if (mirrors) {
        RoomMirror mirror;
        mirror.reference = QString::fromLatin1(mirrors);
        room.mirror = mirror;
    }
    return room;
}

// "slack", "linear" or "linear.member": the connector page over the fixture.
class VendorWorkspaceGallery : public QWidget
{
public:
    explicit VendorWorkspaceGallery(QString look) : _look(std::move(look))
    {
        resize(1000, 900);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
        setPalette(palette);
        _prefs = std::make_unique<Preferences>(_dir.filePath(QStringLiteral("prefs.json")));

        const QString workspace = QString::fromLatin1(kVendorGalleryWorkspace);
        ConnectionWorkspace where;
        where.shownWorkspaceId = workspace;
        where.personalWorkspaceId = QStringLiteral("personal");
        where.names = {{workspace, QStringLiteral("Acme")}};
        const bool admin = !_look.endsWith(QLatin1String(".member"));
        std::vector<ProviderOverride> overrides;
        overrides.push_back(activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(workspace)));
        overrides.push_back(connectorsUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("gallery"))));
        overrides.push_back(connectionWorkspaceProvider.overrideWithValue(where));
        overrides.push_back(isActiveTeamAdminProvider.overrideWithValue(admin));
        overrides.push_back(featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature& feature) {
            return ComputedNotifier<FeaturePolicyDecision>::create(c, [feature](Watch& w) {
                if (feature == AppFeature::vendorConnectors)
                    return FeaturePolicyDecision::open();
                FeaturePolicyContext context = w.watch(featurePolicyContextProvider);
                if (moduleScopeOf(feature) == ModuleScope::anyWorkspace)
                    context = context.withAnyWorkspaceModules(w.watch(anyWorkspaceModulesProvider));
                return resolveFeaturePolicy(feature, context);
            });
        }));
        overrides.push_back(workspaceListGroupsProvider.overrideWithValue(SubTeamsState{
            false, {gallerySampleGroup("grp-eng", "Platform"), gallerySampleGroup("grp-web", "Web")}, std::nullopt}));
        overrides.push_back(allRoomsProvider.overrideWithValue(
            QList<ChatRoom>{vendorGalleryRoom("room-general", "General", "#general"), vendorGalleryRoom("room-launch", "Launch"),
                            vendorGalleryRoom("room-design", "design crit")}));
        overrides.push_back(googleConnectionProvider.overrideWith([](StateContainer&) {
            return std::make_unique<GoogleConnectionNotifier>(std::make_shared<VendorGalleryGoogle>());
        }));
        overrides.push_back(connectorsProvider.overrideWith([this, workspace](StateContainer& c) {
            auto notifier = std::make_unique<ConnectorsNotifier>(
                &c.read(googleConnectionProvider),
                ConnectorsNotifier::Services{&_oauth, &_mcp, &_market, _prefs.get()});
            notifier->setOwner(QStringLiteral("gallery"), workspace);
            return notifier;
        }));
        _scope = std::make_unique<StateContainer>(_root, std::move(overrides));

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        ConnectorDetailScreen::Options options;
        options.hostWhatsAppSync = false;
        options.back = [] {};
        const QString id = _look.startsWith(QLatin1String("slack")) ? QStringLiteral("slack") : QStringLiteral("linear");
        column->addWidget(new ConnectorDetailScreen(*_scope, id, options, this));
        _overlays = new OverlayHost(this);
        _snacks = std::make_unique<SnackBarHost>(_overlays);
        QCoreApplication::sendPostedEvents();
    }

private:
    QString _look;
    QTemporaryDir _dir;
    std::unique_ptr<Preferences> _prefs;
    VendorGalleryOAuth _oauth;
    GalleryNoMcpServers _mcp;
    GalleryEmptyStore _market;
    StateContainer _root;
    std::unique_ptr<StateContainer> _scope;
    OverlayHost* _overlays = nullptr;
    std::unique_ptr<SnackBarHost> _snacks;
};

} // namespace vendor_workspace_gallery_detail

std::vector<GalleryScreen> vendorWorkspaceGalleries()
{
    std::vector<GalleryScreen> screens;
    for (const char* look : {"slack", "linear", "linear.member"}) {
        screens.push_back({QStringLiteral("settings.connectors.") + QString::fromLatin1(look), [look] {
                               return std::unique_ptr<QWidget>(
                                   new vendor_workspace_gallery_detail::VendorWorkspaceGallery(QString::fromLatin1(look)));
                           }});
    }
    return screens;
}

} // namespace tolvik
