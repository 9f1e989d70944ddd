#pragma once

#include "models/teams/group_records.h"
#include "models/teams/team.h"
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

// One group's summary: its own fresh read when that gave one, else its entry in the active
// workspace's summaries, else none.
extern const FamilyProvider<ComputedNotifier<std::optional<GroupSummary>>, QString> groupSummaryProvider;

// The group's entry in the workspace's group list, or none.
extern const FamilyProvider<ComputedNotifier<std::optional<Team>>, QString> groupProvider;

// The group's members (team detail first, else its cached-first member list) with the
// workspace guests listed for the group appended once.
extern const FamilyProvider<ComputedNotifier<QList<TeamMember>>, QString> groupPeopleProvider;

using GroupGuests = QMap<QString, QStringList>;

// Group id to the workspace guests listed for it. Never an error: a failed read, no workspace
// or nobody signed in give an empty map. Read again when the workspace changes and after
// every membership write.
class GroupGuestsNotifier final : public TeamLoadNotifier<GroupGuests>
{
public:
    GroupGuestsNotifier(StateContainer& container, TeamService* service);

protected:
    [[nodiscard]] QCoro::Task<GroupGuests> load() override;

private:
    StateContainer* _container;
    TeamService* _service;
};

extern const Provider<GroupGuestsNotifier> groupGuestsProvider;

} // namespace tolvik
