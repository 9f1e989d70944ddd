#include "galleries/connectors/github_workspace_app_gallery.h"

#include "galleries/kit/gallery_sample_records.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/connectors/github_app_service_provider.h"
#include "providers/connectors/github_repositories_notifier.h"
#include "providers/connectors/github_workflow_grants_notifier.h"
#include "providers/connectors/github_workspace_app_notifier.h"
#include "providers/connectors/repository_pr_rules_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/backend/backend_json_client.h"
#include "services/connectors/github_app_service.h"
#include "services/http/http_transport.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/settings/connectors/github_import_panel.h"
#include "screens/settings/connectors/github_workspace_app_card.h"
#include "widgets/settings/settings_card.h"

#include <nlohmann/json.hpp>

#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const QString kGitHubAppGalleryTeam = QStringLiteral("t-acme");
const QString kGitHubAppGalleryUser = QStringLiteral("u-gallery");

GitHubInstallations githubAppGalleryInstallations(bool manager)
{
    GitHubInstallations app;
    app.configured = true;
    app.canManage = manager;
    GitHubInstallation org;
    org.id = QStringLiteral("gh-link-1");
    org.installationId = 40001;
    org.accountLogin = QStringLiteral("acme-labs");
    org.accountType = QStringLiteral("Organization");
    org.repositorySelection = QStringLiteral("all");
    GitHubInstallation user;
    user.id = QStringLiteral("gh-link-2");
    user.installationId = 40002;
    user.accountLogin = QStringLiteral("ada-dev");
    user.repositorySelection = QStringLiteral("selected");
    user.suspended = true;
    app.installations = {org, user};
    return app;
}

GitHubRepositoryPage githubAppGalleryRepositories()
{
    GitHubRepositoryPage page;
    const std::pair<const char*, const char*> repositories[] = {
        {"acme-labs/api", "main"},         {"acme-labs/web", "main"},        {"acme-labs/docs", "gh-pages"},
        {"acme-labs/infrastructure", "trunk"}, {"acme-labs/design-system", "main"}, {"ada-dev/dotfiles", "master"}};
    bool hidden = true;
    for (const auto& [name, branch] : repositories) {
        GitHubRepository repository;
        repository.fullName = QString::fromLatin1(name);
        repository.isPrivate = hidden;
        repository.defaultBranch = QString::fromLatin1(branch);
        page.repositories.append(repository);
        hidden = !hidden;
    }
    return page;
}

GitHubWorkflowGrants githubAppGalleryGrants(bool manager)
{
    GitHubWorkflowGrants grants;
    grants.canManage = manager;
    GitHubWorkflowGrant deploy;
    deploy.id = QStringLiteral("wg-1");
    deploy.repo = QStringLiteral("acme-labs/api");
    deploy.workflow = QStringLiteral("deploy.yml");
    deploy.unattended = true;
    GitHubWorkflowGrant checks;
    checks.id = QStringLiteral("wg-2");
    checks.repo = QStringLiteral("acme-labs/web");
    checks.workflow = QStringLiteral("nightly-e2e.yaml");
    grants.grants = {deploy, checks};
    return grants;
}

RepositoryPrRulesState githubAppGalleryRules()
{
    RepositoryPrRulesState state;
    state.rules = QList<RepositoryPrSettings>{RepositoryPrSettings{QStringLiteral("acme-labs/api"), true, QStringLiteral("r-ci")},
                                              RepositoryPrSettings{QStringLiteral("acme-labs/web"), false, std::nullopt}};
    return state;
}

GitHubAppService::Deps githubAppGalleryDeps(Preferences* prefs)
{
    GitHubAppService::Deps deps;
    deps.accessToken = [] { return std::optional<QString>(); };
    deps.signedInUserId = [] { return std::optional<QString>(kGitHubAppGalleryUser); };
    deps.preferences = prefs;
    return deps;
}

} // namespace

namespace github_app_gallery {

// Fixed answers; nothing leaves the machine.
class GitHubAppGalleryService final : public GitHubAppService
{
public:
    GitHubAppGalleryService(bool manager, Preferences* prefs)
        : GitHubAppService(githubAppGalleryDeps(prefs)), _manager(manager)
    {
    }

    QCoro::Task<GitHubInstallations> fetchInstallations(QString) override { co_return githubAppGalleryInstallations(_manager); }
    QCoro::Task<GitHubRepositoryPage> fetchRepositories(QString, QString, std::optional<QString>) override
    {
        co_return githubAppGalleryRepositories();
    }
    QCoro::Task<GitHubWorkflowGrants> fetchWorkflowGrants(QString) override { co_return githubAppGalleryGrants(_manager); }

private:
    bool _manager;
};

} // namespace github_app_gallery

namespace {

ChatRoom githubAppGalleryRoom()
{
    return gallerySampleRoom(QStringLiteral("r-ci"), QStringLiteral("CI builds"), kGitHubAppGalleryTeam);
}

Json githubImportGalleryRepos()
{
    return Json{{"repos", Json::array({Json{{"full_name", "acme-labs/api"}, {"private", true}},
                                       Json{{"full_name", "acme-labs/api-gateway"}, {"private", true}},
                                       Json{{"full_name", "acme-labs/docs"}, {"private", false}}})}};
}

Json githubImportGalleryImports()
{
    return Json{{"imports", Json::array({Json{{"id", "imp-gallery"}, {"source_type", "github"},
                                              {"source_ref", "acme-labs/api-gateway"}, {"status", "in_progress"},
                                              {"import_phase", "fetching"}, {"files_processed", 128}, {"file_count", 412},
                                              {"error_message", nullptr}, {"root_entity_id", nullptr},
                                              {"last_synced_at", nullptr}, {"created_at", "2026-12-19T09:00:00Z"}}})}};
}

} // namespace

namespace github_app_gallery {

// Answers the import panel's two reads with fixed rows.
class GitHubImportGalleryTransport final : public HttpTransport
{
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        HttpResponse response;
        response.status = 200;
        const Json body = request.url.path().endsWith(QLatin1String("/imports/github/repos")) ? githubImportGalleryRepos()
                                                                                              : githubImportGalleryImports();
        response.body = QByteArray::fromStdString(body.dump());
        co_return response;
    }
};

} // namespace github_app_gallery

struct GitHubWorkspaceAppGallery::Fixture
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    std::unique_ptr<github_app_gallery::GitHubAppGalleryService> service;
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    GitHubWorkspaceAppCard* card = nullptr;
};

GitHubWorkspaceAppGallery::GitHubWorkspaceAppGallery(QString look, QWidget* parent)
    : QWidget(parent), _look(std::move(look)), _fixture(std::make_unique<Fixture>())
{
    Fixture& f = *_fixture;
    const bool manager = _look != QLatin1String("member");
    f.service = std::make_unique<github_app_gallery::GitHubAppGalleryService>(manager, &f.prefs);
    GitHubAppService* service = f.service.get();
    f.state = std::make_unique<StateContainer>(
        f.root,
        std::vector<ProviderOverride>{
            githubAppServiceProvider.overrideWith([service](StateContainer&) {
                return std::make_unique<AccountServiceNotifier<GitHubAppService>>(service);
            }),
            githubWorkspaceAppProvider.inScope(), githubWorkspaceRepositoriesProvider.inScope(),
            githubWorkflowGrantsProvider.inScope(),
            repositoryPrRulesProvider.overrideWith([](StateContainer&, const QString& teamId) {
                return std::make_unique<RepositoryPrRulesNotifier>(teamId, kGitHubAppGalleryUser, githubAppGalleryRules());
            }),
            roomsNotifierProvider.inScope(), chatRoomsProvider.inScope(),
            signedInUserIdProvider.overrideWithValue(std::optional<QString>(kGitHubAppGalleryUser)),
            activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(kGitHubAppGalleryTeam)),
            personalTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("t-personal"))),
            isActiveWorkspaceGuestProvider.overrideWithValue(false),
            featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch&) { return FeaturePolicyDecision::open(); });
            })});
    f.state->read(roomsNotifierProvider).setRooms({githubAppGalleryRoom()});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    f.card = new GitHubWorkspaceAppCard(*f.state, QStringLiteral("GitHub for this workspace"), this);
    f.card->setMaximumWidth(600);
    column->addWidget(f.card);
    column->addStretch(1);
    if (GitHubWorkspaceAppBody* body = f.card->body(); body && _look == QLatin1String("manager"))
        body->setRepositoriesOpen(true);
    new OverlayHost(this);
    // Wide enough for the add panel's dialog form.
    resize(_look == QLatin1String("add_workflow") ? 900 : 680, _look == QLatin1String("manager") ? 1180 : 900);
}

GitHubWorkspaceAppGallery::~GitHubWorkspaceAppGallery()
{
    // Widgets first: they listen to the state.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void GitHubWorkspaceAppGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started || _look != QLatin1String("add_workflow"))
        return;
    _started = true;
    if (GitHubWorkspaceAppBody* body = _fixture->card->body(); body && body->grantsSection())
        spawn(body->grantsSection()->openAddPanel(), "github workflow gallery panel");
}

struct GitHubImportPanelGallery::Fixture
{
    github_app_gallery::GitHubImportGalleryTransport transport;
    HttpTransport* before = &HttpTransport::instance();
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    ~Fixture()
    {
        HttpTransport::setInstanceForTesting(before);
    }
};

GitHubImportPanelGallery::GitHubImportPanelGallery(QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>())
{
    Fixture& f = *_fixture;
    // A screenshot renders one screen per process: its reads get fixed rows.
    HttpTransport::setInstanceForTesting(&f.transport);
    // The window's holders speak with the gallery's token; nothing is shown process-wide.
    f.root.read(sessionTokensProvider).setState(
        WindowTokens{[] { return std::optional<QString>(QStringLiteral("gallery-token")); }});
    f.state = std::make_unique<StateContainer>(
        f.root, std::vector<ProviderOverride>{activeWorkspaceTeamIdProvider.overrideWithValue(
                    std::optional<QString>(kGitHubAppGalleryTeam))});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    GitHubImportPanelOptions options;
    options.onConnect = [](std::function<void()>) { return std::function<void()>([] {}); };
    options.tokens = [] { return std::optional<QString>(QStringLiteral("gallery-token")); };
    auto* inner = new QWidget;
    auto* padded = new QVBoxLayout(inner);
    padded->setContentsMargins(16, 12, 16, 12);
    padded->addWidget(new GitHubImportPanel(*f.state, options, inner));
    auto* card = new SettingsCard(inner, this);
    card->setMaximumWidth(560);
    column->addWidget(card);
    column->addStretch(1);
    resize(640, 420);
}

GitHubImportPanelGallery::~GitHubImportPanelGallery()
{
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

} // namespace tolvik
