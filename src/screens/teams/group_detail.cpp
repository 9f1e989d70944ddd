#include "screens/teams/group_detail.h"

#include "core/features/app_feature.h"
#include "core/links/internal_links.h"
#include "providers/presence/presence_providers.h"
#include "providers/agents/group_wendo.h"
#include "providers/community/community_feed.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/teams/teams_session.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/group_actions.h"
#include "providers/teams/group_member_actions.h"
#include "providers/teams/group_people_providers.h"
#include "providers/teams/group_providers.h"
#include "providers/teams/group_summaries_notifier.h"
#include "providers/teams/sub_teams_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/state/window_owners.h"
#include "providers/chat/holder/chat_window_hooks.h"
#include "screens/teams/create_and_open_group.h"
#include "screens/teams/group_access_card.h"
#include "screens/teams/group_side_views.h"
#include "screens/teams/member_history.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/groups/group_page_view.h"
#include "widgets/routing/router_view.h"

#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// The member actions of one group, for one write, taking the notice bar now.
GroupMemberActions groupDetailActions(StateContainer& state, QWidget* context, const QString& workspaceId,
                                      const Team& group, QPointer<GroupPageView> page)
{
    return GroupMemberActions(state, groupNoticesOf(context), workspaceId, group.id, group.name,
                              [page](const QString& userId) {
                                  if (auto* card = page ? qobject_cast<GroupAccessCard*>(page->accessCard()) : nullptr)
                                      card->forget(userId);
                              });
}

} // namespace

GroupNotices groupNoticesOf(QWidget* context)
{
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(context));
    GroupNotices notices;
    notices.hideCurrent = [snacks] {
        if (snacks)
            snacks->dismissCurrent();
    };
    notices.show = [snacks](QString text, QString actionLabel, std::function<void()> onAction, qint64 durationMs) {
        if (!snacks)
            return;
        SnackBarRequest request;
        request.text = std::move(text);
        request.actionLabel = std::move(actionLabel);
        request.onAction = std::move(onAction);
        request.durationMs = durationMs;
        request.yieldsToNext = durationMs <= 0;
        snacks->show(std::move(request));
    };
    return notices;
}

GroupDetail::GroupDetail(StateContainer& state, QString groupId, bool standalone, QWidget* parent)
    : QWidget(parent), _state(&state), _groupId(std::move(groupId))
{
    setObjectName(QStringLiteral("group-detail-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    QPointer<StateContainer> container(&state);
    QPointer<GroupDetail> self(this);
    const auto workspaceOf = [container]() -> QString {
        return container ? container->read(communityWorkspaceProvider).state().teamId.value_or(QString()) : QString();
    };
    const auto groupOf = [container, id = _groupId]() -> Team {
        if (!container)
            return Team{};
        const std::optional<Team> group = container->read(groupProvider(id)).state();
        return group.value_or(Team{});
    };

    GroupPageHandlers handlers;
    handlers.presence = &state.read(userStatusesProvider);
    handlers.peopleCard = [](GroupAccessCardInputs inputs, GroupAccessWrites writes, QWidget* parent) -> GroupPeopleCard* {
        return new GroupAccessCard(std::move(inputs), std::move(writes), parent);
    };
    handlers.access.add = [container, self, workspaceOf, groupOf](QString userId, QString name,
                                                                  bool share) -> QCoro::Task<bool> {
        if (!container || !self)
            co_return false;
        GroupMemberActions actions = groupDetailActions(*container, self, workspaceOf(), groupOf(), self->_view);
        co_return co_await actions.add(userId, name, share);
    };
    handlers.access.setLead = [container, self, workspaceOf, groupOf](QString userId, QString name, bool lead,
                                                                      GroupStanding prior) -> QCoro::Task<bool> {
        if (!container || !self)
            co_return false;
        GroupMemberActions actions = groupDetailActions(*container, self, workspaceOf(), groupOf(), self->_view);
        co_return co_await actions.setLead(userId, name, lead, prior);
    };
    handlers.access.remove = [container, self, workspaceOf, groupOf](QString userId, QString name,
                                                                     GroupStanding prior) -> QCoro::Task<bool> {
        if (!container || !self)
            co_return false;
        GroupMemberActions actions = groupDetailActions(*container, self, workspaceOf(), groupOf(), self->_view);
        co_return co_await actions.remove(userId, name, prior);
    };
    handlers.access.move = [container, self, workspaceOf, groupOf](QString userId, QString name, GroupRef target,
                                                                   GroupStanding prior) -> QCoro::Task<bool> {
        if (!container || !self)
            co_return false;
        GroupMemberActions actions = groupDetailActions(*container, self, workspaceOf(), groupOf(), self->_view);
        co_return co_await actions.move(userId, name, target, prior);
    };
    // The header's writes hold the actions themselves, so a purpose still goes out after the page.
    QPointer<GroupActions> writer(&state.read(groupActionsProvider));
    handlers.header.rename = [writer, workspaceOf, groupOf](QString name) -> QCoro::Task<bool> {
        if (!writer)
            co_return false;
        GroupUpdate update;
        update.name = name;
        co_return co_await writer->update(workspaceOf(), groupOf(), update);
    };
    handlers.header.setPurpose = [writer, workspaceOf, groupOf](std::optional<QString> purpose) -> QCoro::Task<bool> {
        if (!writer)
            co_return false;
        GroupUpdate update;
        update.purpose = purpose;
        update.setPurpose = true;
        co_return co_await writer->update(workspaceOf(), groupOf(), update);
    };
    handlers.header.setKind = [writer, workspaceOf, groupOf](QString kind) -> QCoro::Task<bool> {
        if (!writer)
            co_return false;
        GroupUpdate update;
        update.kind = kind;
        co_return co_await writer->update(workspaceOf(), groupOf(), update);
    };
    handlers.header.scheduler = &windowScheduler(state);
    handlers.deleteGroup = [writer, workspaceOf, id = _groupId]() -> QCoro::Task<std::optional<QString>> {
        if (!writer)
            co_return QStringLiteral("Couldn't delete the group");
        co_return co_await writer->deleteGroup(workspaceOf(), id);
    };
    handlers.addGroupInside = [container, self, id = _groupId]() -> QCoro::Task<bool> {
        if (!container || !self)
            co_return false;
        QPointer<RouterView> router(routerViewAbove(self));
        auto job = [router](const QString& location) {
            if (router)
                router->go(location);
        };
        co_return co_await createAndOpenGroup(*container, self, id, std::move(job));
    };
    handlers.shareHistorySwitch = [](bool value, std::function<void(bool)> set) -> QWidget* {
        return new ShareWorkspaceHistorySwitch(QStringLiteral("Share earlier messages"),
                                               QStringLiteral("Off: they see messages from the moment they're added."),
                                               value, std::move(set));
    };
    handlers.sideSlot = [container, workspaceOf, groupOf, id = _groupId]() -> QWidget* {
        if (!container)
            return nullptr;
        const std::shared_ptr<const GroupSideViews> views = container->read(groupSideViewsProvider).state();
        if (!views || !views->wendoSlot)
            return nullptr;
        return views->wendoSlot(*container, workspaceOf(), id, groupOf().name);
    };

    _view = new GroupPageView(_groupId, standalone, std::move(handlers), this);
    column->addWidget(_view);
    connect(_view, &GroupPageView::openLocation, this, &GroupDetail::go);
    connect(_view, &GroupPageView::openChat, this, [this](const QString& roomId) {
        if (_state)
            spawn(openRoomFrom(this, *_state, roomId), "groups.page open chat");
    });
    connect(_view, &GroupPageView::configureWendo, this, [this] {
        if (_wendo && _wendo->state().data && _wendo->state().data->wendo)
            go(agentSettingsLocation(_wendo->state().data->wendo->actorId));
    });

    const auto again = [this](const auto&) { schedule(); };
    listen(state.read(communityWorkspaceProvider), this, again);
    listen(state.read(subTeamsProvider), this, again);
    listen(state.read(teamsUserProvider), this, again);
    listen(state.read(isActiveTeamAdminProvider), this, again);
    listen(state.read(groupSummariesProvider), this, again);
    listen(state.read(groupProvider(_groupId)), this, again);
    listen(state.read(groupPeopleProvider(_groupId)), this, again);
    listen(state.read(groupSummaryProvider(_groupId)), this, again);
    listen(state.read(workspacePeopleProvider), this, again);
    listen(state.read(featurePolicyDecisionProvider(AppFeature::workspaceHistoryStart)), this, again);
    refresh();
}

GroupDetail::~GroupDetail() = default;

void GroupDetail::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_claimed)
        return;
    _claimed = true;
    QPointer<GroupDetail> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->_state)
            self->_state->read(navigationProvider)
                .setActiveFeature(QStringLiteral("community"), QStringLiteral("group:") + self->_groupId);
    });
}

void GroupDetail::go(const QString& location)
{
    if (RouterView* router = routerViewAbove(this))
        router->go(location);
}

void GroupDetail::schedule()
{
    if (_scheduled)
        return;
    _scheduled = true;
    QPointer<GroupDetail> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->_scheduled = false;
        self->refresh();
    });
}

void GroupDetail::refresh()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    GroupPageInputs inputs;
    const CommunityWorkspace workspace = state.read(communityWorkspaceProvider).state();
    const SubTeamsState& list = state.read(subTeamsProvider).state();
    const std::optional<Team> group = state.read(groupProvider(_groupId)).state();
    inputs.listLoaded = !list.isLoading;
    const QString workspaceId = workspace.teamId.value_or(QString());
    inputs.found = !workspaceId.isEmpty() && !workspace.personal && group.has_value();
    if (workspaceId != _watchedWorkspace) {
        _watchedWorkspace = workspaceId;
        delete _watches;
        _watches = new QObject(this);
        _wendo = nullptr;
        if (!workspaceId.isEmpty()) {
            _wendo = &state.read(groupWendoProvider(GroupWendoKey{_groupId, workspaceId}));
            listen(*_wendo, _watches, [this](const auto&) { schedule(); });
        }
    }
    if (inputs.found) {
        GroupPageSource& source = inputs.source;
        source.workspaceId = workspaceId;
        source.group = *group;
        source.groups = list.teams;
        source.people = state.read(groupPeopleProvider(_groupId)).state();
        source.myUserId = state.read(teamsUserProvider).state();
        source.workspaceAdmin = state.read(isActiveTeamAdminProvider).state();
        const GroupSummariesState& summaries = state.read(groupSummariesProvider).state();
        for (auto it = summaries.groups.constBegin(); it != summaries.groups.constEnd(); ++it)
            source.summaries.insert(it.key(), it.value());
        source.summary = state.read(groupSummaryProvider(_groupId)).state();
        inputs.canConfigureWendo = _wendo && _wendo->state().data && _wendo->state().data->wendo
                                   && _wendo->state().data->wendo->canConfigure;
        inputs.workspacePeople = state.read(workspacePeopleProvider).state();
        inputs.shareHistoryFeature =
            state.read(featurePolicyDecisionProvider(AppFeature::workspaceHistoryStart)).state().visible;
    }
    _view->setInputs(std::move(inputs));
}

} // namespace tolvik
