#include "screens/teams/create_and_open_group.h"

#include "core/team/team_routes.h"
#include "models/teams/team.h"
#include "providers/state/state_container.h"
#include "providers/teams/group_actions.h"
#include "providers/teams/workspace_notifier.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/groups/new_group_control.h"
#include "widgets/routing/router_view.h"

#include <QPointer>

#include <stdexcept>

namespace tolvik {

namespace {

[[nodiscard]] QCoro::Task<void> newGroupFromControl(QPointer<StateContainer> state, QPointer<RouterView> router)
{
    if (!state || !router)
        throw std::runtime_error("the window is gone");
    auto job = [router](const QString& location) {
        if (router)
            router->go(location);
    };
    co_await createAndOpenGroup(*state, router, std::nullopt, std::move(job));
}

} // namespace

QCoro::Task<bool> createAndOpenGroup(StateContainer& container, QWidget* context, std::optional<QString> parentGroupId,
                                     GroupPageOpener open)
{
    const std::optional<QString> workspaceId = container.read(activeWorkspaceTeamIdProvider).state();
    if (!workspaceId || workspaceId->isEmpty())
        co_return false;
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(context));
    QPointer<GroupActions> actions(&container.read(groupActionsProvider));
    std::optional<Team> group;
    try {
        group = co_await actions->create(*workspaceId, std::move(parentGroupId));
    } catch (const std::exception&) {
        group.reset(); // signed out meanwhile: told like any refusal
    }
    if (!group) {
        if (snacks)
            snacks->show(SnackBarRequest{QString::fromUtf8(NewGroupControl::kFailureText), {}, {}, 4000});
        co_return false;
    }
    if (open)
        open(teamGroupRoute(group->id));
    co_return true;
}

void installNewGroupCreator(StateContainer& state, RouterView& router)
{
    QPointer<StateContainer> container(&state);
    QPointer<RouterView> view(&router);
    NewGroupControl::setCreator([container, view] { return newGroupFromControl(container, view); });
}

} // namespace tolvik
