#pragma once

#include "models/teams/team_member.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/team_load_state.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class StateContainer;
class TeamService;

// The members of the active workspace: the team detail's members, else the
// team's member list, else empty; empty without an active workspace.
extern const Computed<QList<TeamMember>> workspacePeopleProvider;

using GroupRosters = QMap<QString, QList<TeamMember>>;

// A group's members with the workspace guests listed for it appended once, in workspace
// order: only people who are guests of the workspace and not already members.
QList<TeamMember> withGroupGuests(const QList<TeamMember>& members, const std::optional<QStringList>& guestIds,
                                  const QList<TeamMember>& workspacePeople);

// Group id to that group's members, for every group of the active workspace
// in one call; an empty map when there are no groups. Loads again when the
// set of groups changes.
class GroupRostersNotifier final : public TeamLoadNotifier<GroupRosters>
{
public:
    // `service`: none = the process instance.
    explicit GroupRostersNotifier(StateContainer& container, TeamService* service = nullptr);
    ~GroupRostersNotifier() override;

protected:
    [[nodiscard]] QCoro::Task<GroupRosters> load() override;

private:
    void followGroups();

    StateContainer* _container;
    TeamService* _service;
    QStringList _groupIds;
    bool _started = false;
};

extern const Provider<GroupRostersNotifier> groupRostersProvider;
// How many times groupRostersProvider has been built in this container;
// watching it lets a value use the rosters once somebody loaded them, without
// loading them itself.
extern const Provider<ValueNotifier<int>> groupRostersCreatedProvider;

} // namespace tolvik
