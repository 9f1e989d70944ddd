#pragma once

#include "models/teams/team.h"
#include "models/teams/team_member.h"
#include "models/user/user.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

// Where the roster of address links reads members from.
struct AddressLinkRosterSources
{
    std::function<QCoro::Task<QMap<QString, QList<TeamMember>>>(QStringList teamIds)> membersForTeams;
    std::function<QCoro::Task<QList<TeamMember>>(QString teamId)> cachedMembers;
};

// The ids of the teams that are not personal spaces, in list order.
QStringList addressLinkRosterTeamIds(const QList<Team>& teams);

// The candidates of the teams, team after team; the cached members of each
// team when the batch read fails.
[[nodiscard]] QCoro::Task<QList<User>> addressLinkRoster(QStringList teamIds, AddressLinkRosterSources sources);

// The members offered when the user picks whom an address belongs to; none
// while loading. Reloads only when the set of workspace teams changes.
class AddressLinkRosterNotifier : public StateNotifier<std::optional<QList<User>>>
{
public:
    explicit AddressLinkRosterNotifier(AddressLinkRosterSources sources);

    // The teams list changed; loads again when the joined team ids differ.
    void teamsChanged(const QList<Team>& teams);

private:
    [[nodiscard]] QCoro::Task<void> load(QStringList teamIds, int generation);

    AddressLinkRosterSources _sources;
    std::optional<QString> _joinedIds;
    int _generation = 0;
};

extern const Provider<AddressLinkRosterNotifier> addressLinkRosterProvider;

} // namespace tolvik
