#pragma once

#include "providers/state/provider.h"
#include "providers/state/team_load_state.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

class StateContainer;
class TeamEventFeed;
class TeamsListNotifier;
class TeamsUserSource;
struct TeamLoadAccount;

// A team's invitations still waiting for an answer, as the backend sends them
// (an empty list when they cannot be read). Whoever shows them decides when to
// read them again. Follows the signed-in account like the team holders: nothing
// while signed out, and for the next account only once its teams list has the
// team.
class PendingInvitesNotifier final : public TeamLoadNotifier<QList<Json>>
{
public:
    // Reads a team's waiting invitations; none: TeamService::getTeamInvites.
    using Read = std::function<QCoro::Task<QList<Json>>(QString teamId)>;

    // `teams`: the signed-in account's teams list; none: the next account's
    // list is not waited for.
    PendingInvitesNotifier(TeamsUserSource& user, QString teamId, Read read = {},
                           std::function<TeamsListNotifier*()> teams = {});

    const QString& teamId() const { return _teamId; }

protected:
    [[nodiscard]] QCoro::Task<QList<Json>> load() override;

private:
    QString _teamId;
    Read _read;
    std::shared_ptr<TeamLoadAccount> _account;
};

// Dropped when nothing watches it.
extern const FamilyProvider<PendingInvitesNotifier, QString> pendingInvitesProvider;

// Calls `changed` on the team's "team.invite" events and after every reconnect of `events` (none:
// the window's account's feed). Answers what stops it; none signed out, with nothing live to follow.
std::function<void()> followPendingInvites(StateContainer& state, QString teamId, std::function<void()> changed,
                                           TeamEventFeed* events = nullptr);

// Sends a waiting invitation again, or withdraws it, as the window's account: whether the backend
// took it. NotSignedInException signed out.
[[nodiscard]] QCoro::Task<bool> resendPendingInvite(StateContainer& state, QString teamId, QString inviteId);
[[nodiscard]] QCoro::Task<bool> cancelPendingInvite(StateContainer& state, QString teamId, QString inviteId);

} // namespace tolvik
