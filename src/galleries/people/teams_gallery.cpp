#include "galleries/people/teams_gallery.h"

#include "core/features/app_feature.h"
#include "core/features/feature_policy.h"
#include "core/theme/theme_controller.h"
#include "models/teams/team.h"
#include "models/teams/team_member.h"
#include "models/user/user.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/teams/create_team_wizard.h"
#include "screens/teams/invite_deep_link_screen.h"
#include "utils/async/spawn.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "screens/teams/invite_member_dialog.h"
#include "screens/teams/member_history.h"
#include "screens/teams/team_invite_dialog.h"
#include "widgets/ui/text/app_input.h"

#include <qcoro/qcorotimer.h>

#include <QPalette>
#include <QVBoxLayout>

#include <chrono>

namespace tolvik {

namespace {

Json teamsGalleryInvite()
{
    return Json{{"id", "inv-1"},
                {"team_id", "w-acme"},
                {"team_name", "Acme Robotics"},
                {"team_description", "Hardware, firmware and the people who ship them."},
                {"inviter_name", "Ana Lee"},
                {"invitee_email", "sam@acme.io"},
                {"role", "member"},
                {"message", "We'd love to have you on the firmware crew!"},
                {"status", "pending"},
                {"is_expired", false}};
}

Team teamsGalleryTeam(const char* id, const char* name, const char* parent = nullptr)
{
    Team team;
    team.id = QString::fromLatin1(id);
    team.name = QString::fromLatin1(name);
    if (parent)
        team.parentTeamId = QString::fromLatin1(parent);
    return team;
}

User teamsGalleryUser(const char* id, const char* name, const char* email)
{
    User user;
    user.id = QString::fromLatin1(id);
    user.displayName = QString::fromLatin1(name);
    user.email = QString::fromLatin1(email);
    return user;
}

void teamsGalleryGround(QWidget* widget)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, currentTokens().colors.systemBackground);
    widget->setPalette(palette);
}

} // namespace

TeamsGallery::TeamsGallery(QString shows, bool narrow, QWidget* parent)
    : QWidget(parent), _shows(std::move(shows)), _root(std::make_unique<StateContainer>())
{
    setObjectName(QStringLiteral("teamsGallery"));
    teamsGalleryGround(this);
    resize(narrow ? 420 : 900, 680);
    const QList<User> roster{teamsGalleryUser("u-ana", "Ana Lee", "ana@acme.io"),
                             teamsGalleryUser("u-anders", "Anders Berg", "anders@acme.io")};
    _scope = std::make_unique<StateContainer>(
        *_root,
        std::vector<ProviderOverride>{
            activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("w-acme"))),
            myTeamsAsyncProvider.overrideWithValue(
                std::optional<QList<Team>>(QList<Team>{teamsGalleryTeam("w-acme", "Acme Robotics")})),
            featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                return ComputedNotifier<FeaturePolicyDecision>::create(
                    c, [](Watch&) { return FeaturePolicyDecision::open(); });
            }),
            workspaceRosterSearchProvider.overrideWith([roster](StateContainer&) {
                RosterSearch search;
                search.function = std::make_shared<const RosterSearchFunction>(
                    [roster](QString, std::optional<QString>) -> QCoro::Task<QList<User>> {
                        QList<User> found = roster;
                        co_return found;
                    });
                return std::make_unique<RosterSearchHolder>(search);
            })});

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    if (_shows.startsWith(u"link.")) {
        const QString state = _shows.mid(5);
        InviteLinkDeps deps;
        Json invite = teamsGalleryInvite();
        std::optional<InviteViewer> viewer = InviteViewer{QStringLiteral("u-sam"), QStringLiteral("sam@acme.io")};
        if (state == u"sign_in")
            viewer.reset();
        if (state == u"expired")
            invite["is_expired"] = true;
        if (state == u"responded")
            invite["status"] = "declined";
        if (state == u"wrong_account")
            viewer = InviteViewer{QStringLiteral("u-kim"), QStringLiteral("kim@elsewhere.org")};
        const bool invalid = state == u"invalid";
        const bool loading = state == u"loading";
        deps.viewer = [viewer] { return viewer; };
        deps.resolve = [invite, invalid, loading](QString) -> QCoro::Task<std::optional<Json>> {
            if (loading)
                co_await QCoro::sleepFor(std::chrono::hours(1));
            std::optional<Json> answer;
            if (!invalid)
                answer = invite;
            co_return answer;
        };
        page->addWidget(new InviteDeepLinkScreen(*_scope, QStringLiteral("tok-gallery"), [](const QString&) {}, deps, this));
    } else if (_shows.startsWith(u"wizard.")) {
        auto* wizard = new CreateTeamWizard(*_scope, nullptr, this);
        if (_shows == u"wizard.mission") {
            wizard->nameField()->setText(QStringLiteral("Mobile"));
            wizard->showStep(1);
        } else if (_shows == u"wizard.invite") {
            wizard->choose(WizardInvitee{QStringLiteral("u-ana"), QStringLiteral("Ana Lee")});
            wizard->choose(WizardInvitee{QStringLiteral("u-anders"), QStringLiteral("Anders Berg")});
            wizard->showStep(2);
        } else {
            wizard->nameField()->setText(QStringLiteral("Mobile"));
            wizard->setTeamType(TeamType::company);
        }
        page->addStretch(1);
        page->addWidget(wizard, 0, Qt::AlignCenter);
        page->addStretch(1);
    } else {
        page->addStretch(1);
    }
    _overlays = new OverlayHost(this);
    _snacks = new SnackBarHost(_overlays);
}

TeamsGallery::~TeamsGallery() = default;

void TeamsGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_opened)
        return;
    _opened = true;
    StateContainer& state = *_scope;
    if (_shows == u"received") {
        auto* invites = new ValueNotifier<TeamLoadState<QList<Json>>>();
        TeamLoadState<QList<Json>> loaded;
        loaded.isLoading = false;
        loaded.value = QList<Json>{teamsGalleryInvite()};
        invites->setState(loaded);
        PanelRouteOptions options;
        options.presentation = PanelPresentation::dialog;
        options.followContentSize = true;
        PanelRoute* route = PanelRoute::open(this, nullptr, options);
        TeamInviteDialogDeps deps;
        deps.answers = windowInviteAnswers(state);
        deps.invites = invites;
        auto* dialog = new TeamInviteDialog(state, QStringLiteral("inv-1"), std::nullopt, route, deps);
        // The fixture list lives as long as the dialog.
        QObject::connect(dialog, &QObject::destroyed, [invites] { delete invites; });
        route->setContent(dialog);
    } else if (_shows == u"member") {
        openAdaptivePanel(this, [&state](PanelRoute& route) {
            InviteMemberDialogDeps deps;
            deps.groups = [] {
                return QList<Team>{teamsGalleryTeam("g-eng", "Engineering"),
                                   teamsGalleryTeam("g-fw", "Firmware", "g-eng"),
                                   teamsGalleryTeam("g-fw-drivers", "Drivers", "g-fw"),
                                   teamsGalleryTeam("g-ops", "Operations")};
            };
            auto* panel = InviteMemberDialog::buildPanel(route, state, QStringLiteral("w-acme"), [] {},
                                                         {QStringLiteral("u-ana")}, deps);
            if (auto* dialog = panel->findChild<InviteMemberDialog*>())
                dialog->setChosenGroupIds({QStringLiteral("g-fw-drivers")});
            return panel;
        });
    } else if (_shows == u"history") {
        TeamMember member;
        member.userId = QStringLiteral("u-ana");
        member.teamId = QStringLiteral("w-acme");
        spawn([](QPointer<QWidget> context, StateContainer* container, TeamMember who) -> QCoro::Task<void> {
            if (!context)
                co_return;
            QCoro::Task<std::optional<QString>> asking = confirmShareFullHistory(context, *container, who,
                                                                                 QStringLiteral("w-acme"));
            co_await std::move(asking);
        }(QPointer<QWidget>(this), &state, member), "gallery.teams.history");
    }
}

} // namespace tolvik
