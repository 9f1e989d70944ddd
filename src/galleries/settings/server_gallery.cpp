#include "galleries/settings/server_gallery.h"

#include "providers/admin/server_admin_notifiers.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/state/state_container.h"
#include "screens/settings/workspace/server_section.h"
#include "services/admin/server_admins_service.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QVBoxLayout>

#include <string>

namespace tolvik {

namespace {

// `minutes` before now, as the wire writes it.
std::string serverGalleryAgo(qint64 minutes)
{
    return formatWireTime(Clock::instance().now().plusMicros(-minutes * 60'000'000)).toStdString();
}

// Answers from memory; nothing is stored.
class ServerGalleryService final : public ServerAdminsService
{
public:
    explicit ServerGalleryService(bool admin)
        : ServerAdminsService(AccessTokenSource(), []() -> Preferences* { return nullptr; }), _admin(admin)
    {
    }

    QCoro::Task<ServerStanding> fetchStanding() override { co_return ServerStanding{_admin, _admin}; }

    QCoro::Task<ServerAdminsList> listAdmins() override
    {
        co_return ServerAdminsList::fromJson(Json{
            {"admins", Json::array({Json{{"id", "gallery-me"}, {"name", "Demo User"}, {"email", "demo@tolvik.local"},
                                         {"is_owner", true}},
                                    Json{{"id", "gallery-ada"}, {"name", "Ada Lind"}, {"email", "ada@tolvik.local"}},
                                    Json{{"id", "gallery-noor"}, {"email", "noor@tolvik.local"}}})},
            {"unclaimed_owner_emails", Json::array({"ops@tolvik.local"})}});
    }

    QCoro::Task<void> grant(QString) override { co_return; }
    QCoro::Task<void> revoke(QString) override { co_return; }

    QCoro::Task<ServerWorkspacesPage> listWorkspaces(QString query, std::optional<QString>) override
    {
        Json all = Json::array({
            Json{{"workspace_id", "gallery-w1"}, {"name", "Tolvik Demo"}, {"spent_inr", 1234.4}, {"cap_inr", 5000},
                 {"ceiling_inr", 5000}, {"tripped", false}},
            Json{{"workspace_id", "gallery-w2"}, {"name", "Noor's Studio"}, {"spent_inr", 5.5}},
            Json{{"workspace_id", "gallery-w3"}, {"name", "Field Research"}, {"spent_inr", 2150}, {"cap_inr", 2000},
                 {"ceiling_inr", 12.5}, {"limit_inr", 2000}, {"tripped", true}}});
        Json shown = Json::array();
        for (const Json& workspace : all) {
            if (query.isEmpty()
                || QString::fromStdString(workspace["name"].get<std::string>()).contains(query, Qt::CaseInsensitive))
                shown.push_back(workspace);
        }
        co_return ServerWorkspacesPage::fromJson(Json{{"workspaces", shown}, {"month", "2026-12"},
                                                      {"next_cursor", query.isEmpty() ? Json("3") : Json()}});
    }

    QCoro::Task<WorkspaceAiLimit> setWorkspaceCeiling(QString workspaceId, std::optional<double> ceiling) override
    {
        co_return WorkspaceAiLimit::fromJson(Json{{"workspace_id", workspaceId.toStdString()}}).withCeiling(ceiling);
    }

    QCoro::Task<ServerAuditPage> listAudit(std::optional<QString>) override
    {
        co_return ServerAuditPage::fromJson(Json{
            {"entries",
             Json::array({Json{{"id", "a1"}, {"actor_id", "gallery-me"}, {"action", "ai_limit.workspace_ceiling"},
                               {"entity_type", "workspace"}, {"entity_id", "gallery-w1"},
                               {"detail", Json{{"ceiling_inr", 5000}}}, {"created_at", serverGalleryAgo(3)}},
                          Json{{"id", "a2"}, {"actor_id", "gallery-me"}, {"action", "server_admin.grant"},
                               {"entity_type", "user"}, {"entity_id", "gallery-ada"}, {"created_at", serverGalleryAgo(125)}},
                          Json{{"id", "a3"}, {"action", "ai_limit.workspace_ceiling"}, {"entity_type", "workspace"},
                               {"detail", Json{{"ceiling_inr", nullptr}}}, {"created_at", serverGalleryAgo(60 * 50)}}})},
            {"names", Json{{"gallery-me", "Demo User"}, {"gallery-ada", "Ada Lind"}, {"gallery-w1", "Tolvik Demo"}}},
            {"next_cursor", "3"}});
    }

private:
    bool _admin;
};

} // namespace

ServerGallery::ServerGallery(bool admin, QWidget* parent)
    : QWidget(parent)
    , _service(std::make_unique<ServerGalleryService>(admin))
    , _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("serverGallery"));
    resize(1000, 1400);
    std::vector<ProviderOverride> overrides;
    overrides.push_back(serverAdminsServiceProvider.overrideWithValue(_service.get()));
    overrides.push_back(serverAdminsOwnerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("gallery-me"))));
    overrides.push_back(serverAdminEventsProvider.overrideWithValue(
        ServerAdminEvents{[](std::function<void(Json)>) { return std::function<void()>([] {}); }}));
    overrides.push_back(gatewayConnectProvider.overrideWithValue(
        GatewayConnect{[](std::function<void()>) { return std::function<void()>([] {}); }}));
    for (ProviderOverride& own : serverAdminHoldersInScope())
        overrides.push_back(std::move(own));
    _scope = std::make_unique<StateContainer>(*_root, std::move(overrides));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new ServerSection(*_scope, [] {}, this));
}

ServerGallery::~ServerGallery() = default;

} // namespace tolvik
