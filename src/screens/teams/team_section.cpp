#include "screens/teams/team_section.h"

#include "core/theme/theme_pack.h"
#include "providers/community/community_feed.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/group_people_providers.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/theme/theme_notifier.h"
#include "screens/teams/invite_member_dialog.h"
#include "utils/async/spawn.h"
#include "widgets/feature_layout/tabbed_section_header.h"
#include "widgets/groups/new_group_control.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kTeamSectionInviteGlyph = 0xE1A2;   // user-plus
constexpr char32_t kTeamSectionPlusGlyph = 0xE13D;     // plus
constexpr char32_t kTeamSectionSettingsGlyph = 0xE154; // settings

} // namespace

QString teamTabName(TeamTab tab)
{
    return tab == TeamTab::people ? QStringLiteral("people") : QStringLiteral("groups");
}

QString teamTabLabel(const QString& word, int count)
{
    return count > 0 ? word + QLatin1Char(' ') + QString::number(count) : word;
}

TeamSection::TeamSection(StateContainer& state, TeamTab tab, QWidget* content, QWidget* parent)
    : QWidget(parent), _state(&state), _tab(tab), _content(content)
{
    setObjectName(QStringLiteral("team-section"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    if (_content) {
        _content->setParent(this);
        _column->addWidget(_content, 1);
    }
    const auto again = [this](const auto&) { schedule(); };
    listen(state.read(communityWorkspaceProvider), this, again);
    listen(state.read(isActiveTeamAdminProvider), this, again);
    listen(state.read(workspacePeopleProvider), this, again);
    listen(state.read(subTeamsProvider), this, again);
    listen(state.read(themePackProvider), this, again);
    _narrow = !isDesktopWidth(this);
    rebuild();
}

TeamSection::~TeamSection() = default;

void TeamSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool narrow = !isDesktopWidth(this);
    if (narrow != _narrow) {
        _narrow = narrow;
        schedule();
    }
}

void TeamSection::schedule()
{
    if (_scheduled)
        return;
    _scheduled = true;
    QPointer<TeamSection> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_scheduled = false;
        self->rebuild();
    });
}

void TeamSection::rebuild()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    const CommunityWorkspace workspace = state.read(communityWorkspaceProvider).state();
    const bool admin = state.read(isActiveTeamAdminProvider).state();
    const int people = int(state.read(workspacePeopleProvider).state().size());
    const SubTeamsState& groups = state.read(subTeamsProvider).state();
    const int groupCount = groups.isLoading ? 0 : int(groups.teams.size());
    const ThemePack* pack = state.read(themePackProvider).state();
    const QString title = pack && !pack->navLabels().community.plural.isEmpty() ? pack->navLabels().community.plural
                                                                                : QStringLiteral("Team");

    TabbedSectionHeaderConfig config;
    config.title = title;
    config.alphaTag = new AlphaTag;
    _labels = {teamTabLabel(QStringLiteral("People"), people), teamTabLabel(QStringLiteral("Groups"), groupCount)};
    config.tabs = {SectionTab{QStringLiteral("people"), _labels[0], QStringLiteral("/team/people"), nullptr},
                   SectionTab{QStringLiteral("groups"), _labels[1], QStringLiteral("/team/groups"), nullptr}};
    config.current = teamTabName(_tab);
    QPointer<TeamSection> self(this);
    config.replaceLocation = [self](const QString& route) {
        if (self)
            if (RouterView* router = routerViewAbove(self))
                router->go(route);
    };
    if (admin && workspace.teamId && (!_narrow || _tab == TeamTab::people)) {
        auto* invite = new InvitePeopleButton(state, _narrow);
        config.actions.append(invite);
    }
    if (admin && _narrow && _tab == TeamTab::groups) {
        auto* control = new NewGroupControl([](bool creating, std::function<void()> create) -> QWidget* {
            auto* button = new AppIconButton(kTeamSectionPlusGlyph, QStringLiteral("New group"));
            button->setObjectName(QStringLiteral("team-new-group"));
            button->setLoading(creating);
            QObject::connect(button, &AppInteraction::tapped, button, [create, creating] {
                if (!creating && create)
                    create();
            });
            return button;
        });
        config.actions.append(control);
    }
    if (admin && !_narrow && !workspace.personal) {
        auto* settings = new AppIconButton(kTeamSectionSettingsGlyph, QStringLiteral("Workspace settings"));
        settings->setObjectName(QStringLiteral("team-workspace-settings"));
        connect(settings, &AppInteraction::tapped, this, [self] {
            if (self)
                if (RouterView* router = routerViewAbove(self))
                    router->go(QStringLiteral("/settings/workspace"));
        });
        config.actions.append(settings);
    }
    auto* header = new TabbedSectionHeader(std::move(config), this);
    header->setObjectName(QStringLiteral("team-header"));
    if (_header) {
        delete _column->replaceWidget(_header, header);
        _header->deleteLater();
    } else {
        _column->insertWidget(0, header);
    }
    _header = header;
}

InvitePeopleButton::InvitePeopleButton(StateContainer& state, bool compact, QWidget* parent)
    : QWidget(parent), _state(&state)
{
    auto* line = new QVBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    const std::optional<QString> workspace = state.read(activeWorkspaceTeamIdProvider).state();
    if (!workspace || workspace->isEmpty() || !state.read(isActiveTeamAdminProvider).state())
        return;
    AppInteraction* control = nullptr;
    if (compact) {
        control = new AppIconButton(kTeamSectionInviteGlyph, QStringLiteral("Invite people"), this);
    } else {
        auto* button = new AppButton(QStringLiteral("Invite people"), this);
        button->setVariant(AppButtonVariant::outline);
        button->setSize(AppButtonSize::sm);
        button->setIcon(kTeamSectionInviteGlyph);
        control = button;
    }
    control->setObjectName(QStringLiteral("people-invite"));
    line->addWidget(control);
    const QString teamId = *workspace;
    connect(control, &AppInteraction::tapped, this, [this, teamId] {
        if (!_state)
            return;
        QStringList ids;
        for (const TeamMember& person : _state->read(workspacePeopleProvider).state())
            ids << person.userId;
        QPointer<StateContainer> container = _state;
        spawn(InviteMemberDialog::show(this, *_state, ids,
                                       [container, teamId] {
                                           if (container)
                                               invalidateTeamDetail(*container, teamId);
                                       },
                                       teamId),
              "team invite people");
    });
}

TeamLinkRedirect::TeamLinkRedirect(StateContainer& state, QString teamId, QWidget* parent)
    : QWidget(parent), _state(&state), _teamId(std::move(teamId))
{
    setObjectName(QStringLiteral("team-link-redirect"));
    auto* centre = new QVBoxLayout(this);
    centre->addStretch(1);
    centre->addWidget(new AppSpinner(AppSpinnerSize::md, this), 0, Qt::AlignHCenter);
    centre->addStretch(1);
}

void TeamLinkRedirect::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_done)
        return;
    _done = true;
    QPointer<TeamLinkRedirect> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->_state)
            return;
        StateContainer& state = *self->_state;
        if (state.read(activeWorkspaceTeamIdProvider).state() != self->_teamId) {
            const bool personal = state.read(personalTeamIdProvider).state() == self->_teamId;
            spawn(state.read(workspaceProvider).switchWorkspace(personal ? QStringLiteral("personal") : self->_teamId),
                  "team link switch");
            onWorkspaceChanged(state);
        }
        if (RouterView* router = routerViewAbove(self))
            router->go(QStringLiteral("/team/people"));
    });
}

} // namespace tolvik
