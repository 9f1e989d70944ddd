#include "galleries/agents/companion_marketplace_gallery.h"

#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_captions.h"
#include "providers/marketplace/tool_detail_notifier.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/marketplace/tool_detail_screen.h"
#include "services/backend/backend_api_exception.h"
#include "utils/json/json.h"
#include "screens/assistant_home/wendo_avatar.h"
#include "widgets/routing/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

StoreTool galleryTool(const char* slug, const char* name, const char* vendor, Json offers, Json provides,
                      Json methods = Json::array())
{
    return StoreTool::fromJson(Json{
        {"id", std::string("tool-") + slug},
        {"slug", slug},
        {"name", name},
        {"vendor", vendor},
        {"tagline", "Error tracking that helps developers fix what matters"},
        {"long_description", "See every error with its stack trace, the release it came with and the people it reached."},
        {"category", "monitoring"},
        {"integration", "connector"},
        {"auth_type", "api_key"},
        {"website_url", "https://example.com"},
        {"docs_url", "https://example.com/docs"},
        {"offers", std::move(offers)},
        {"provides", std::move(provides)},
        {"connection_methods", std::move(methods)}});
}

// An API key with its host, and a command-line login.
Json galleryConnectionMethods()
{
    return Json::array(
        {Json{{"kind", "http"},
              {"key", "api_token"},
              {"label", "API token"},
              {"credential_fields", Json::array({Json{{"name", "token"}, {"label", "Auth token"},
                                                      {"help", "Create one under Settings, Auth Tokens."}}})},
              {"config_fields", Json::array({Json{{"name", "host"}, {"label", "Host"}, {"type", "url"}}})}},
         Json{{"kind", "cli"},
              {"key", "cli_login"},
              {"label", "Command line"},
              {"credential_fields", Json::array({Json{{"name", "token"}, {"label", "CLI token"}}})}}});
}

// The catalog the pages show, answering at once.
class GalleryMarketplace final : public MarketplaceService
{
public:
    explicit GalleryMarketplace(bool installed) : _installed(installed) {}

    QCoro::Task<StoreTool> getTool(QString slug) override
    {
        if (slug == QLatin1String("sentry"))
            co_return galleryTool("sentry", "Sentry", "Functional Software",
                                  Json::array({Json{{"scope", "user"}, {"amount", 0}},
                                               Json{{"scope", "team"}, {"amount", 5}, {"currency", "credits"}}}),
                                  Json::array({"error_tracking"}));
        if (slug == QLatin1String("linear"))
            co_return galleryTool("linear", "Linear", "Linear",
                                  Json::array({Json{{"scope", "user"}, {"amount", 0}},
                                               Json{{"scope", "team"}, {"amount", 0}}}),
                                  Json::array({"issues"}), galleryConnectionMethods());
        if (slug == QLatin1String("datadog"))
            co_return galleryTool("datadog", "Datadog", "Datadog",
                                  Json::array({Json{{"scope", "team"}, {"amount", 20}, {"currency", "credits"}}}),
                                  Json::array({"logs"}));
        throw BackendApiException(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
    }
    QCoro::Task<QMap<QString, QString>> getToolCategories() override
    {
        co_return QMap<QString, QString>{{QStringLiteral("monitoring"), QStringLiteral("Monitoring")}};
    }
    QCoro::Task<QList<StoreTool>> getToolsInCategory(QString) override
    {
        StoreTool grafana = galleryTool("grafana", "Grafana", "Grafana Labs", Json::array(), Json::array());
        grafana.tagline = QStringLiteral("Dashboards for every source");
        co_return QList<StoreTool>{grafana};
    }
    QCoro::Task<QMap<QString, QString>> getInstallations(ToolScope, std::optional<QString>) override
    {
        QMap<QString, QString> installed;
        if (_installed) {
            installed.insert(QStringLiteral("sentry"), QStringLiteral("inst-sentry"));
            installed.insert(QStringLiteral("linear"), QStringLiteral("inst-linear"));
        }
        co_return installed;
    }
    QCoro::Task<QList<ToolConnection>> getConnections(std::optional<QString>) override
    {
        QList<ToolConnection> connections;
        if (!_installed)
            co_return connections;
        connections.append(ToolConnection::fromJson(Json{{"id", "c1"}, {"display_name", "Linear production"},
                                                         {"status", "healthy"}, {"scope", "team"}, {"method", "http"}, {"tool_slug", "linear"}}));
        connections.append(ToolConnection::fromJson(Json{{"id", "c2"}, {"display_name", "My Linear"},
                                                         {"status", "pending"}, {"scope", "user"}, {"method", "cli"}, {"tool_slug", "linear"}}));
        connections.append(ToolConnection::fromJson(Json{{"id", "c3"}, {"display_name", "Old token"},
                                                         {"status", "failing"}, {"last_error_code", "auth_expired"},
                                                         {"scope", "user"}, {"method", "http"}, {"tool_slug", "linear"}}));
        co_return connections;
    }

private:
    bool _installed;
};

class CompanionAvatarsGallery final : public QWidget
{
public:
    CompanionAvatarsGallery()
    {
        setObjectName(QStringLiteral("companionAvatarsGallery"));
        auto* page = new QVBoxLayout(this);
        page->setContentsMargins(24, 24, 24, 24);
        page->setSpacing(12);
        const auto row = [page](const QString& title) {
            return galleryCaptionedRow(page, title, 16, Qt::AlignLeft | Qt::AlignVCenter);
        };
        const WendoSkin& skin = WendoSkin::defaultSkin();
        QHBoxLayout* stages = row(QStringLiteral("Baby, kid and adult"));
        for (const EvolutionStage stage : {EvolutionStage::baby, EvolutionStage::kid, EvolutionStage::adult})
            stages->addWidget(new WendoAvatarFace(skin.stageFor(stage), 72));
        QHBoxLayout* sizes = row(QStringLiteral("At 16, 28 and 40 points"));
        for (const int size : {16, 28, 40})
            sizes->addWidget(new WendoAvatarFace(skin.stageFor(EvolutionStage::kid), size));
        QHBoxLayout* looks = row(QStringLiteral("Emoji, flame aura, glow"));
        WendoSkinStage emoji = skin.stageFor(EvolutionStage::kid);
        emoji.emoji = QStringLiteral("🦊");
        emoji.accessories.clear();
        looks->addWidget(new WendoAvatarFace(emoji, 72));
        WendoSkinStage aura = WendoSkinStage::fromJson(
            Json{{"primary_color", "#F97316"}, {"background_gradient", {"#F97316", "#DC2626"}}, {"accessories", {"flame_aura", "sparkle_eyes"}}});
        looks->addWidget(new WendoAvatarFace(aura, 72));
        WendoSkinStage glow = WendoSkinStage::fromJson(Json{{"background_gradient", {"#0EA5E9", "#6366F1"}},
                                                            {"glow_color", "#CC22D3EE"},
                                                            {"accessories", {"flame_aura", "star_crown"}},
                                                            {"scale", 0.9}});
        looks->addWidget(new WendoAvatarFace(glow, 72));
        page->addStretch();
        resize(480, 380);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().colors.popover);
    }
};

class ToolPageGallery final : public QWidget
{
public:
    ToolPageGallery(const QString& slug, bool installed, bool admin, int height = 900)
        : _market(installed), _root(std::make_unique<StateContainer>())
    {
        setObjectName(QStringLiteral("toolPageGallery"));
        const std::optional<QString> team = QStringLiteral("t-acme");
        GalleryMarketplace* market = &_market;
        _state = std::make_unique<StateContainer>(
            *_root,
            std::vector<ProviderOverride>{
                activeWorkspaceTeamIdProvider.overrideWithValue(team),
                isActiveTeamAdminProvider.overrideWithValue(admin),
                workspaceNameProvider.overrideWith([](StateContainer& c, const std::optional<QString>&) {
                    return OptionalTextNotifier::create(c, [](Watch&) { return std::optional<QString>(QStringLiteral("Acme")); });
                }),
                toolDetailProvider.overrideWith([market, team](StateContainer&, const QString& key) {
                    ToolDetailNotifier::Deps deps;
                    deps.userId = QStringLiteral("u-me");
                    deps.teamId = team;
                    deps.service = market;
                    return std::make_unique<ToolDetailNotifier>(key, std::move(deps));
                }),
            });
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* navigator = new Navigator;
        layout->addWidget(navigator);
        navigator->setRoot(new ToolDetailScreen(*_state, slug, QStringLiteral("Tool"), std::nullopt));
        resize(520, height);
    }
    ~ToolPageGallery() override
    {
        // The pages go before the holders they show.
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().colors.popover);
    }

private:
    GalleryMarketplace _market;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _state;
};

} // namespace

std::vector<GalleryScreen> companionMarketplaceGalleries()
{
    return {
        {QStringLiteral("gallery.companion_avatars"), [] { return std::make_unique<CompanionAvatarsGallery>(); }},
        {QStringLiteral("marketplace.tool.installed"),
         [] { return std::make_unique<ToolPageGallery>(QStringLiteral("sentry"), true, true); }},
        {QStringLiteral("tool.connections"),
         [] { return std::make_unique<ToolPageGallery>(QStringLiteral("linear"), true, true, 1500); }},
        {QStringLiteral("marketplace.tool.locked"),
         [] { return std::make_unique<ToolPageGallery>(QStringLiteral("datadog"), false, false); }},
        {QStringLiteral("marketplace.tool.not_found"),
         [] { return std::make_unique<ToolPageGallery>(QStringLiteral("missing"), false, true); }},
    };
}

} // namespace tolvik
