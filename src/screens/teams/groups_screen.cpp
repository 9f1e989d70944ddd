#include "screens/teams/groups_screen.h"

#include "core/layout/pane_width.h"
#include "core/routing/route_table.h"
#include "core/team/team_routes.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/navigation/pane_width_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/group_summaries_notifier.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/teams/group_detail.h"
#include "screens/teams/people_screen.h"
#include "screens/teams/team_section.h"
#include "widgets/groups/group_tree_list.h"
#include "widgets/groups/groups_overview.h"
#include "widgets/layout/resizable_pane.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// The one-pixel rule between the tree and the pane beside it.
class GroupsScreenRule final : public QWidget
{
public:
    explicit GroupsScreenRule(QWidget* parent = nullptr) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), currentTokens().colors.separator); }
};

std::optional<QString> groupsScreenParam(const RouteMatch& match)
{
    const QString id = match.param(QStringLiteral("groupId"));
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

} // namespace

GroupsScreen::GroupsScreen(StateContainer& state, std::optional<QString> groupId, QWidget* parent)
    : QWidget(parent), _state(&state), _groupId(std::move(groupId))
{
    setObjectName(QStringLiteral("groups-screen"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _wide = isDesktopWidth(this);
    const auto again = [this](const auto&) { feed(); };
    listen(state.read(subTeamsProvider), this, again);
    listen(state.read(groupSummariesProvider), this, again);
    listen(state.read(isActiveTeamAdminProvider), this, again);
    build();
}

GroupsScreen::~GroupsScreen() = default;

void GroupsScreen::build()
{
    delete _frame;
    _frame = nullptr;
    _tree = nullptr;
    _overview = nullptr;
    _detail = nullptr;
    _right = nullptr;
    if (!_state)
        return;
    StateContainer& state = *_state;
    if (!_wide && _groupId) {
        _detail = new GroupDetail(state, *_groupId, true);
        _frame = _detail;
    } else {
        _tree = new GroupTreeList(GroupTreeInputs{});
        connect(_tree, &GroupTreeList::openGroup, this, &GroupsScreen::openGroup);
        if (!_wide) {
            _frame = new TeamSection(state, TeamTab::groups, _tree);
        } else {
            auto* row = new QWidget;
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(0);
            auto* pane = new ResizablePane(_tree, PaneWidth::sidebar(), &state.read(paneWidthProvider), true, row);
            pane->setObjectName(QStringLiteral("groups-tree-pane"));
            line->addWidget(pane);
            line->addWidget(new GroupsScreenRule(row));
            _right = new QWidget(row);
            _right->setObjectName(QStringLiteral("groups-right"));
            _rightColumn = new QVBoxLayout(_right);
            _rightColumn->setContentsMargins(0, 0, 0, 0);
            line->addWidget(_right, 1);
            _frame = new TeamSection(state, TeamTab::groups, row);
            placeRight();
        }
    }
    _column->addWidget(_frame);
    feed();
}

void GroupsScreen::placeRight()
{
    if (!_right || !_state)
        return;
    delete _overview;
    _overview = nullptr;
    delete _detail;
    _detail = nullptr;
    if (_groupId) {
        _detail = new GroupDetail(*_state, *_groupId, false, _right);
        _rightColumn->addWidget(_detail);
    } else {
        _overview = new GroupsOverview(GroupsOverviewInputs{}, _right);
        connect(_overview, &GroupsOverview::openGroup, this, &GroupsScreen::openGroup);
        _rightColumn->addWidget(_overview);
    }
}

void GroupsScreen::feed()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    const SubTeamsState& list = state.read(subTeamsProvider).state();
    std::optional<QList<Team>> groups;
    if (!list.isLoading || !list.teams.isEmpty())
        groups = list.teams;
    const GroupSummariesState& summaries = state.read(groupSummariesProvider).state();
    const bool admin = state.read(isActiveTeamAdminProvider).state();
    if (_tree)
        _tree->setInputs(GroupTreeInputs{groups, summaries.groups, admin, _groupId, summaries.truncated});
    if (_overview)
        _overview->setInputs(GroupsOverviewInputs{groups, summaries.groups, admin, summaries.truncated});
}

void GroupsScreen::setGroupId(std::optional<QString> groupId)
{
    if (groupId == _groupId)
        return;
    _groupId = std::move(groupId);
    if (_wide) {
        placeRight();
        feed();
    } else {
        build();
    }
    _claimed = false;
    claimNav();
}

void GroupsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wide = isDesktopWidth(this);
    if (wide == _wide)
        return;
    _wide = wide;
    QPointer<GroupsScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->build();
    });
}

void GroupsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    claimNav();
}

void GroupsScreen::claimNav()
{
    if (_claimed || !isVisible())
        return;
    _claimed = true;
    QPointer<GroupsScreen> self(this);
    const QString sub = _groupId ? QStringLiteral("group:") + *_groupId : QStringLiteral("groups");
    QTimer::singleShot(0, this, [self, sub] {
        if (self && self->_state)
            self->_state->read(navigationProvider).setActiveFeature(QStringLiteral("community"), sub);
    });
}

void GroupsScreen::openGroup(const QString& groupId)
{
    if (RouterView* router = routerViewAbove(this))
        router->go(teamGroupRoute(groupId));
    else
        setGroupId(groupId);
}

void installTeamPages(RouterView& router, StateContainer& state)
{
    router.setPageBuilder(
        QStringLiteral("GroupsScreen"),
        [&state](const RouteMatch& match) -> QWidget* { return new GroupsScreen(state, groupsScreenParam(match)); },
        [](QWidget* page, const RouteMatch& match) {
            // On wide windows every group is the one page, so the tree keeps its state.
            auto* screen = qobject_cast<GroupsScreen*>(page);
            if (!screen || !screen->wide())
                return false;
            screen->setGroupId(groupsScreenParam(match));
            return true;
        });
    router.setPageBuilder(QStringLiteral("PeopleScreen"),
                          [&state](const RouteMatch&) -> QWidget* { return new PeopleScreen(state); });
    router.setPageBuilder(QStringLiteral("TeamLinkRedirect"), [&state](const RouteMatch& match) -> QWidget* {
        return new TeamLinkRedirect(state, match.param(QStringLiteral("teamId")));
    });
}

} // namespace tolvik
