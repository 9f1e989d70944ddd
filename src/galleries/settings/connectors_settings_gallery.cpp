#include "galleries/settings/connectors_settings_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/connectors/google_connection_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/settings/connectors/connector_detail_screen.h"
#include "screens/settings/connectors/connectors_section.h"
#include "screens/settings/connectors/google_accounts_section.h"
#include "services/backend/backend_api_exception.h"
#include "services/connectors/connectors_service.h"
#include "services/connectors/mcp_service.h"
#include "services/connectors/oauth_connections_service.h"
#include "services/marketplace/marketplace_service.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/settings/connectors/add_mcp_server_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/text/app_input.h"

#include <QCoreApplication>
#include <QPalette>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {

namespace connectors_settings_gallery_detail {

OAuthAccount galleryAccount(const char* id, const char* provider, std::optional<QString> team, const char* label)
{
    OAuthAccount account;
    account.id = QString::fromLatin1(id);
    account.provider = QString::fromLatin1(provider);
    account.teamId = std::move(team);
    account.accountLabel = QString::fromUtf8(label);
    return account;
}

class GalleryOAuth final : public OAuthConnectionsService
{
public:
    QCoro::Task<QList<OAuthAccount>> listAccounts() override
    {
        co_return QList<OAuthAccount>{galleryAccount("gh-1", "github", QStringLiteral("acme"), "ada-lindqvist"),
                                      galleryAccount("gh-2", "github", QStringLiteral("personal"), "ada-at-home"),
                                      galleryAccount("ln-1", "linear", QStringLiteral("beta"), "Beta planning")};
    }
    QCoro::Task<void> checkAccounts() override { co_return; }
};

class GalleryMcp final : public McpService
{
public:
    QCoro::Task<QList<McpServer>> listServers(QString teamId) override
    {
        McpServer sentry;
        sentry.id = QStringLiteral("srv-sentry");
        sentry.teamId = teamId;
        sentry.serverName = QStringLiteral("sentry");
        sentry.serverUrl = QStringLiteral("https://mcp.sentry.io/mcp");
        sentry.toolCount = 12;
        McpServer docs;
        docs.id = QStringLiteral("srv-docs");
        docs.teamId = teamId;
        docs.serverName = QStringLiteral("handbook");
        docs.serverUrl = QStringLiteral("https://docs.acme.example/mcp");
        docs.toolCount = 3;
        docs.lastError = QStringLiteral("The server stopped answering on Dec 18.");
        co_return QList<McpServer>{sentry, docs};
    }
};

class GalleryMarketplace final : public MarketplaceService
{
public:
    // "long": long names and taglines, one without either tagline or icon; "many": a thousand
    // tools; "failed", "offline": the read fails with an answer or with none.
    QString catalogLook;

    QCoro::Task<QList<StoreTool>> getToolCatalog() override
    {
        QList<StoreTool> tools;
        if (catalogLook == QLatin1String("failed"))
            throw BackendApiException(500, QStringLiteral("server_error"), QStringLiteral("Server error"));
        if (catalogLook == QLatin1String("offline"))
            throw BackendApiException::networkError(QStringLiteral("offline"));
        if (catalogLook == QLatin1String("long")) {
            tools << StoreTool::fromJson(
                         Json{{"slug", "atlas"},
                              {"name", "Atlassian Confluence and Jira Service Management for Enterprise Teams"},
                              {"tagline", "Pages, spaces, service desks, queues, approvals and the comments on every one "
                                          "of them, read and written from your workspace's agents"},
                              {"integration", "connector"}})
                  << StoreTool::fromJson(Json{{"slug", "bare"}, {"name", "Bare"}, {"integration", "connector"}})
                  << StoreTool::fromJson(Json{{"slug", "weißbier-brauerei-verwaltungssystem"},
                                              {"name", "Weißbier-Brauerei-Verwaltungssystem"},
                                              {"tagline", "Sude, Gärtanks und Lieferscheine"},
                                              {"integration", "connector"},
                                              {"coming_soon", true}});
            co_return tools;
        }
        if (catalogLook == QLatin1String("many")) {
            for (int i = 1; i <= 1000; ++i)
                tools << StoreTool::fromJson(Json{{"slug", QStringLiteral("tool-%1").arg(i).toStdString()},
                                                  {"name", QStringLiteral("Tool %1").arg(i).toStdString()},
                                                  {"tagline", "One of a thousand in the catalog"},
                                                  {"integration", "connector"},
                                                  {"coming_soon", i % 7 == 0}});
            co_return tools;
        }
        tools << StoreTool::fromJson(Json{{"slug", "figma"}, {"name", "Figma"}, {"tagline", "Design files and comments"},
                                          {"integration", "connector"}})
              << StoreTool::fromJson(Json{{"slug", "stripe"}, {"name", "Stripe"}, {"tagline", "Payments and invoices"},
                                          {"integration", "connector"}, {"coming_soon", true}})
              << StoreTool::fromJson(Json{{"slug", "linear-cli"}, {"name", "Linear CLI"}, {"tagline", "Issues from the terminal"},
                                          {"integration", "connector"},
                                          {"offers", Json::array({Json{{"scope_type", "user"}, {"connection_method", "cli"}}})}});
        co_return tools;
    }
    QCoro::Task<QList<ToolConnection>> getConnections(std::optional<QString>) override
    {
        ToolConnection work;
        work.id = QStringLiteral("tc-1");
        work.displayName = QStringLiteral("Notes CLI (work laptop)");
        work.method = QStringLiteral("cli");
        work.status = QStringLiteral("healthy");
        work.toolSlug = QStringLiteral("notes-cli");
        ToolConnection home = work;
        home.id = QStringLiteral("tc-2");
        home.displayName = QStringLiteral("Notes CLI (home)");
        home.status = QStringLiteral("pending");
        co_return QList<ToolConnection>{work, home};
    }
};

class GalleryGoogle final : public GoogleConnections
{
public:
    explicit GalleryGoogle(bool accounts = false) : _accounts(accounts) {}

    QCoro::Task<GoogleConnectionState> read() override
    {
        GoogleConnectionState state;
        if (_accounts) {
            GoogleConnectionItem work;
            work.googleEmail = QStringLiteral("ada@acme.example");
            work.teamId = QStringLiteral("acme");
            work.isPrimary = true;
            GoogleConnectionItem home;
            home.googleEmail = QStringLiteral("ada.lindqvist@gmail.com");
            home.teamId = QStringLiteral("acme");
            home.calendarEnabled = false;
            GoogleConnectionItem away;
            away.googleEmail = QStringLiteral("ada@beta.example");
            away.teamId = QStringLiteral("beta");
            state.gmailConnected = true;
            state.connections = {work, home, away};
        }
        co_return state;
    }
    // Google's screen never answers here: the page shows the wait.
    QCoro::Task<bool> connect(QStringList, std::optional<QString>, std::optional<QString>) override
    {
        co_await _never.task();
        co_return false;
    }
    QCoro::Task<void> disconnect(QString) override { co_return; }
    QCoro::Task<GoogleAppsChange> setApps(QString, std::optional<bool>, std::optional<bool>, std::optional<bool>) override
    {
        GoogleAppsChange change;
        change.gmailEnabled = true;
        change.calendarEnabled = true;
        change.teamId = QStringLiteral("acme");
        change.needsConsent = {QStringLiteral("drive")};
        co_return change;
    }

private:
    bool _accounts;
    Completer<void> _never;
};

Json galleryTool(const char* name, const char* title, const char* kind, const char* byDefault, Json setting, bool waivable)
{
    return Json{{"name", name},         {"title", title},         {"description", ""},
                {"kind", kind},         {"default", byDefault},   {"setting", std::move(setting)},
                {"waivable", waivable}, {"team_confirm", false}};
}

class GalleryTools final : public ConnectorsService
{
public:
    QCoro::Task<QList<ConnectorTool>> connectorTools(QString) override
    {
        QList<ConnectorTool> tools;
        for (const Json& tool : {galleryTool("mcp_x_search", "Search issues", "read", "auto", nullptr, true),
                                 galleryTool("mcp_x_read", "Read a file", "read", "auto", nullptr, true),
                                 galleryTool("mcp_x_comment", "Comment on an issue", "write", "ask", "auto", true),
                                 galleryTool("mcp_x_close", "Close an issue", "write", "ask", nullptr, true),
                                 galleryTool("mcp_x_delete", "Delete a repository", "write", "ask", nullptr, false)})
            tools.append(ConnectorTool::fromJson(tool));
        co_return tools;
    }
};

// One fixture page: the state over scripted services, a window ground with
// overlay and snack-bar hosts, and the screen of the look.
class ConnectorsSettingsGallery : public QWidget
{
public:
    explicit ConnectorsSettingsGallery(QString look) : _look(std::move(look))
    {
        resize(_look.endsWith(QLatin1String(".narrow")) ? 560 : 1000, 720);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
        setPalette(palette);
        _prefs = std::make_unique<Preferences>(_dir.filePath(QStringLiteral("prefs.json")));

        ConnectionWorkspace where;
        where.shownWorkspaceId = QStringLiteral("acme");
        where.personalWorkspaceId = QStringLiteral("personal");
        where.names = {{QStringLiteral("acme"), QStringLiteral("Acme")}, {QStringLiteral("beta"), QStringLiteral("Beta")}};
        std::vector<ProviderOverride> overrides;
        overrides.push_back(activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("acme"))));
        overrides.push_back(connectorsUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("gallery"))));
        overrides.push_back(connectionWorkspaceProvider.overrideWithValue(where));
        const bool google = _look == QLatin1String("google");
        overrides.push_back(googleConnectionProvider.overrideWith([google](StateContainer&) {
            return std::make_unique<GoogleConnectionNotifier>(std::make_shared<GalleryGoogle>(google));
        }));
        if (google)
            overrides.push_back(googleAppsProvider.overrideWithValue(
                QStringList{QStringLiteral("gmail"), QStringLiteral("calendar"), QStringLiteral("drive")}));
        overrides.push_back(connectorsProvider.overrideWith([this](StateContainer& c) {
            auto notifier = std::make_unique<ConnectorsNotifier>(
                &c.read(googleConnectionProvider),
                ConnectorsNotifier::Services{&_oauth, &_mcp, &_market, _prefs.get()});
            notifier->setOwner(QStringLiteral("gallery"), QStringLiteral("acme"));
            return notifier;
        }));
        if (_look.startsWith(QLatin1String("section.discover.")))
            _market.catalogLook = _look.mid(QStringLiteral("section.discover.").size());
        _scope = std::make_unique<StateContainer>(_root, std::move(overrides));
        ConnectorsNotifier& connectors = _scope->read(connectorsProvider);
        spawn(connectors.loadCatalog(), "gallery.connectors.catalog");
        QCoreApplication::sendPostedEvents();

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        if (_look.startsWith(QLatin1String("section")) || _look == QLatin1String("add_panel")) {
            ConnectorsSection::Options options;
            options.mailBlock = [](StateContainer&) -> QWidget* { return nullptr; };
            auto* section = new ConnectorsSection(*_scope, options, this);
            if (_look.startsWith(QLatin1String("section.discover")))
                section->setTab(ConnectorsSection::Tab::discover);
            if (_look == QLatin1String("section.discover.empty"))
                section->setSearchText(QStringLiteral("nothing by this name"));
            QCoreApplication::sendPostedEvents();
            column->addWidget(section);
        } else {
            ConnectorDetailScreen::Options options;
            options.toolReads = ConnectorToolPermissions::readsOver(_tools);
            options.toolCache = _prefs.get();
            options.hostWhatsAppSync = false;
            options.back = [] {};
            QString id = QStringLiteral("github");
            if (_look == QLatin1String("mcp"))
                id = QStringLiteral("mcp:srv-sentry");
            else if (_look == QLatin1String("tool"))
                id = QStringLiteral("tool:notes-cli");
            else if (google)
                id = QStringLiteral("google");
            column->addWidget(new ConnectorDetailScreen(*_scope, id, options, this));
            if (google)
                QTimer::singleShot(0, this, [this] { waitForGoogle(); });
        }
        _overlays = new OverlayHost(this);
        _snacks = std::make_unique<SnackBarHost>(_overlays);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (_opened || _look != QLatin1String("add_panel"))
            return;
        _opened = true;
        AddMcpServerPanel::Options options;
        options.workspaceId = [] { return std::optional<QString>(QStringLiteral("acme")); };
        options.serverNames = [] { return QStringList{QStringLiteral("sentry")}; };
        PanelBuilder builder = [options](PanelRoute&) -> QWidget* {
            auto* panel = new AddMcpServerPanel(options);
            panel->urlField()->setText(QStringLiteral("https://mcp.sentry.io/mcp"));
            panel->keyField()->setText(QStringLiteral("sk-live-0000"));
            return panel;
        };
        openAdaptivePanel(this, builder);
        QCoreApplication::sendPostedEvents();
    }

private:
    // The first account asks Google for Drive, and Google's screen stays open.
    void waitForGoogle()
    {
        QCoreApplication::sendPostedEvents();
        auto* section = dynamic_cast<GoogleAccountsSection*>(findChild<QWidget*>(QStringLiteral("google-accounts-section")));
        if (section)
            spawn(section->toggle(QStringLiteral("ada@acme.example"), QStringLiteral("drive"), true), "gallery.google.drive");
    }

    QString _look;
    bool _opened = false;
    QTemporaryDir _dir;
    std::unique_ptr<Preferences> _prefs;
    GalleryOAuth _oauth;
    GalleryMcp _mcp;
    GalleryMarketplace _market;
    GalleryTools _tools;
    StateContainer _root;
    std::unique_ptr<StateContainer> _scope;
    OverlayHost* _overlays = nullptr;
    std::unique_ptr<SnackBarHost> _snacks;
};

} // namespace connectors_settings_gallery_detail

std::vector<GalleryScreen> connectorsSettingsGalleries()
{
    std::vector<GalleryScreen> screens;
    for (const char* look : {"section.yours", "section.yours.narrow", "section.discover", "section.discover.long",
                             "section.discover.many", "section.discover.empty", "section.discover.failed",
                             "section.discover.offline", "add_panel", "provider", "mcp", "tool", "google"}) {
        screens.push_back({QStringLiteral("settings.connectors.") + QString::fromLatin1(look), [look] {
                               return std::unique_ptr<QWidget>(
                                   new connectors_settings_gallery_detail::ConnectorsSettingsGallery(QString::fromLatin1(look)));
                           }});
    }
    return screens;
}

} // namespace tolvik
