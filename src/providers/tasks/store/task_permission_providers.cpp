#include "providers/tasks/store/task_permission_providers.h"

#include "providers/connectors/connectors_notifier.h"
#include "providers/features/workspace_source.h"
#include "providers/sharing/share_providers.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/time/clock.h"

namespace tolvik {

namespace {

Instant taskPermissionNow(StateContainer& container)
{
    return container.read(taskRulesClockProvider).state()->now();
}

} // namespace

const Computed<std::optional<QString>> taskRulesUserIdProvider{
    "taskRulesUserIdProvider", [](Watch& w) -> std::optional<QString> {
        if (const std::optional<QString>& storeUser = w.watch(taskProvider).currentUserId)
            return storeUser;
        return w.watch(signedInUserIdProvider);
    }};

const Provider<ValueNotifier<Clock*>> taskRulesClockProvider{"taskRulesClockProvider", [](StateContainer& c) {
    return std::make_unique<ValueNotifier<Clock*>>(&sessionOrNoAccount(c)->process().clock);
}};

const Computed<WorkspaceRoles> taskRulesWorkspaceRolesProvider{
    "taskRulesWorkspaceRolesProvider", [](Watch& w) { return w.watch(myTeamsProvider).rolesByTeamId; }};

const Computed<QList<Share>> taskRulesSharesProvider{"taskRulesSharesProvider", [](Watch& w) -> QList<Share> {
    const SharedWithMeState& shared = w.watch(sharedWithMeProvider(ResourceType::Task));
    if (shared.isLoading || shared.error)
        return {};
    return shared.shares;
}};

const Computed<QList<OAuthAccount>> taskMirrorAccountsProvider{
    "taskMirrorAccountsProvider", [](Watch& w) { return w.watch(connectorsProvider).accounts; }};

const FamilyProvider<ComputedNotifier<bool>, TaskRecordKey> currentUserCanEditTaskProvider{
    "currentUserCanEditTaskProvider",
    [](StateContainer& c, const TaskRecordKey& key) {
        return ComputedNotifier<bool>::create(c, [task = key.task()](Watch& w) {
            const std::optional<QString> userId = w.watch(taskRulesUserIdProvider);
            const WorkspaceRoles& roles = w.watch(taskRulesWorkspaceRolesProvider);
            const std::optional<SharePermission> granted = explicitTaskWritePermission(
                w.watch(taskRulesSharesProvider), task->id, taskPermissionNow(w.container()));
            return canEditTask(task, userId, granted, roles);
        });
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ComputedNotifier<bool>, TaskMirrorKey> taskMirrorConnectedProvider{
    "taskMirrorConnectedProvider",
    [](StateContainer& c, const TaskMirrorKey& key) {
        return ComputedNotifier<bool>::create(c, [key](Watch& w) {
            const QList<OAuthAccount>& accounts = w.watch(taskMirrorAccountsProvider);
            ConnectionWorkspace workspace;
            workspace.personalWorkspaceId = w.watch(personalTeamIdProvider);
            workspace.shownWorkspaceId = key.teamId ? key.teamId : workspace.personalWorkspaceId;
            for (const OAuthAccount& account : accounts) {
                if (account.provider == key.vendor && !account.invalidAt && workspace.isHere(account.teamId))
                    return true;
            }
            return false;
        });
    },
    FamilyOptions{.autoDispose = true}};

TaskMirrorAccess taskMirrorAccess(TaskMirrorAccessRef ref, const Task& task, bool listen)
{
    if (!task->source)
        return TaskMirrorAccess::unmirrored();
    const auto member = taskMirrorConnectedProvider(TaskMirrorKey{task->teamId, task->source->vendor});
    const bool connected =
        listen && ref.watch() ? ref.watch()->watch(member) : ref.container().read(member).state();
    return task.mirrorAccess(connected);
}

} // namespace tolvik
