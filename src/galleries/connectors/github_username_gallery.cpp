#include "galleries/connectors/github_username_gallery.h"

#include "providers/connectors/github_app_service_provider.h"
#include "providers/connectors/github_identity_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "services/connectors/github_app_service.h"
#include "utils/prefs/preferences.h"
#include "screens/settings/connectors/github_username_card.h"

#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tolvik {

namespace {

const QString kGitHubUsernameGalleryUser = QStringLiteral("u-gallery");

GitHubAppService::Deps githubUsernameGalleryDeps(Preferences* prefs)
{
    GitHubAppService::Deps deps;
    // Signed out: the fetch fails quietly and the cached identity stays.
    deps.accessToken = [] { return std::optional<QString>(); };
    deps.signedInUserId = [] { return std::optional<QString>(kGitHubUsernameGalleryUser); };
    deps.preferences = prefs;
    return deps;
}

} // namespace

struct GitHubUsernameGallery::Fixture
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    GitHubAppService service{githubUsernameGalleryDeps(&prefs)};
    StateContainer root;
    std::unique_ptr<StateContainer> state;
};

GitHubUsernameGallery::GitHubUsernameGallery(QWidget* parent) : QWidget(parent), _fixture(std::make_unique<Fixture>())
{
    Fixture& f = *_fixture;
    f.service.writeIdentityCache(kGitHubUsernameGalleryUser, GitHubIdentity{std::nullopt, QStringLiteral("Octo-Cat")});
    GitHubAppService* service = &f.service;
    f.state = std::make_unique<StateContainer>(
        f.root, std::vector<ProviderOverride>{
                    githubAppServiceProvider.overrideWith([service](StateContainer&) {
                        return std::make_unique<AccountServiceNotifier<GitHubAppService>>(service);
                    }),
                    githubIdentityProvider.inScope(),
                    featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                        return ComputedNotifier<FeaturePolicyDecision>::create(
                            c, [](Watch&) { return FeaturePolicyDecision::open(); });
                    })});
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    auto* card = new GitHubUsernameCard(*f.state, kGitHubUsernameGalleryUser, QStringLiteral("GITHUB USERNAME"), this);
    card->setMaximumWidth(560);
    column->addWidget(card);
    column->addStretch(1);
    resize(640, 320);
}

GitHubUsernameGallery::~GitHubUsernameGallery()
{
    // Widgets first: they listen to the state.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

} // namespace tolvik
