#pragma once

#include "models/agents/configured_agent.h"
#include "models/agents/group_wendo.h"
#include "providers/session/cached_linked_work_notifier.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace tolvik {

class StateContainer;

// (group id, workspace id)
using GroupWendoKey = std::pair<QString, QString>;

// Reads a group's assistant info from the backend; a scope can replace it.
struct GroupWendoFetch
{
    std::function<QCoro::Task<GroupWendoInfo>(QString groupId, QString workspaceId)> read;
    bool operator==(const GroupWendoFetch&) const { return true; }
};
// By default TeamService::readGroup.
extern const Provider<ValueNotifier<GroupWendoFetch>> groupWendoFetchProvider;

// "group_wendo_v1_<user>_<workspace>_<group>"; empty without a user.
QString groupWendoCacheKey(const std::optional<QString>& userId, const QString& workspaceId, const QString& groupId);

// One group's assistant info: the stored copy first, then the backend's, again
// on every gateway reconnect. Signed out it neither reads the copy nor fetches.
class GroupWendoNotifier final : public CachedLinkedWorkNotifier<GroupWendoInfo>
{
public:
    GroupWendoNotifier(StateContainer& container, GroupWendoKey key, LinkedWorkReconnectHook reconnect = {});

    void refresh() { refreshNow(); }
    // Fixture screens show an info without a backend.
    void showForPreview(std::optional<GroupWendoInfo> info, bool failed);

private:
    StateContainer* _container;
    GroupWendoKey _key;
};

// Released when no screen watches it.
extern const FamilyProvider<GroupWendoNotifier, GroupWendoKey> groupWendoProvider;

// Makes a workspace Wendo for the group, named `name`, through the window's account's agents
// client now; fails as it does.
[[nodiscard]] QCoro::Task<ConfiguredAgentChange> addGroupWendo(StateContainer& state, QString name, QString groupId);
// What the slot shows when the add failed: the backend's sentence, else the generic one.
QString groupWendoAddFailureText(const std::exception& error);

} // namespace tolvik
