#include "galleries/connectors/github_pull_request_rules_gallery.h"

#include "galleries/kit/gallery_sample_records.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/connectors/repository_pr_rules_notifier.h"
#include "providers/features/workspace_source.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/common/overlay_host.h"
#include "screens/settings/connectors/github_pull_request_rules.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

const QString kPrGalleryTeam = QStringLiteral("t-acme");

RepositoryPrRulesState prGalleryRules()
{
    RepositoryPrRulesState state;
    state.rules = QList<RepositoryPrSettings>{
        RepositoryPrSettings{QStringLiteral("acme-labs/api"), true, QStringLiteral("r-ci")},
        RepositoryPrSettings{QStringLiteral("acme-labs/web"), false, std::nullopt},
        RepositoryPrSettings{QStringLiteral("acme-labs/docs-site-with-a-rather-long-repository-name"), false,
                             QStringLiteral("r-gone")}};
    state.errors.insert(QStringLiteral("acme-labs/docs-site-with-a-rather-long-repository-name"),
                        QStringLiteral("Only workspace admins can change pull request rules."));
    return state;
}

} // namespace

GitHubPullRequestRulesGallery::GitHubPullRequestRulesGallery(QString look, QWidget* parent)
    : QWidget(parent), _look(std::move(look))
{
    _root = std::make_unique<StateContainer>();
    _state = std::make_unique<StateContainer>(
        *_root,
        std::vector<ProviderOverride>{
            signedInUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-me"))),
            activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(kPrGalleryTeam)),
            repositoryPrRulesProvider.overrideWith([](StateContainer&, const QString& teamId) {
                return std::make_unique<RepositoryPrRulesNotifier>(teamId, QStringLiteral("u-me"), prGalleryRules());
            }),
            roomsNotifierProvider.inScope(), chatRoomsProvider.inScope()});
    _state->read(roomsNotifierProvider)
        .setRooms({gallerySampleRoom("r-ci", "CI builds", kPrGalleryTeam),
                   gallerySampleRoom("r-eng", "Engineering", kPrGalleryTeam),
                   gallerySampleRoom("r-release", "Release desk", kPrGalleryTeam),
                   gallerySampleRoom("r-dm", "Ada Lind", kPrGalleryTeam, ChatRoomType::direct)});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    auto* rules = new GitHubPullRequestRules(*_state, kPrGalleryTeam, AppleTypography::captionStyle(), this);
    rules->setMaximumWidth(520);
    column->addWidget(rules);
    column->addStretch(1);
    new OverlayHost(this);
    resize(900, 720);
}

GitHubPullRequestRulesGallery::~GitHubPullRequestRulesGallery()
{
    _state.reset();
    _root.reset();
}

void GitHubPullRequestRulesGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started || _look != QLatin1String("panel"))
        return;
    _started = true;
    for (QWidget* child : findChildren<QWidget*>()) {
        if (auto* rules = dynamic_cast<GitHubRepositoryRules*>(child);
            rules && rules->settings().repository == QLatin1String("acme-labs/web")) {
            spawn(rules->pickRoom(true), "pr rules gallery panel");
            break;
        }
    }
}

} // namespace tolvik
