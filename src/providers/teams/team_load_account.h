#pragma once

#include "providers/state/listen.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;

// The window's teams list (`myTeamsProvider`), for as long as the container lives.
std::function<TeamsListNotifier*()> teamsListIn(StateContainer& container);

// Where a team stands in a teams list for the signed-in account: on it, fetched
// for that account without it, or not known yet (the list is someone else's or
// still the cache).
enum class TeamListStanding
{
    listed,
    absent,
    unknown,
};

TeamListStanding teamListStanding(const TeamsListState& list, const std::optional<QString>& userId,
                                  const QString& teamId);

// Whose data a holder shows. It loads only while someone is signed in; after
// another account signs in, a team's holder loads again only once that
// account's teams list has the team, so nothing is asked for a team the new
// account is not in.
struct TeamLoadAccount
{
    std::optional<QString> userId;    // who is signed in now
    std::optional<QString> loadedFor; // the account the last load was for
    bool live = false;                // loads may run
    bool listening = false;           // follows the teams list
};

// The account following of the `TeamLoadNotifier` holders: `Holder` has
// reload(), clear(), park() and isDisposed().

// Reloads unless the holder is parked (signed out, or a team this account lacks).
template <typename Holder>
void teamLoadReloadIfLive(Holder* holder, const std::shared_ptr<TeamLoadAccount>& account)
{
    if (account->live)
        holder->reload();
}

template <typename Holder>
void teamLoadGoLive(Holder* holder, TeamLoadAccount& account)
{
    account.live = true;
    account.loadedFor = account.userId;
    holder->reload();
}

// Decides for the signed-in account from its teams list: the team is there
// (load), the list was fetched without it (parked, empty), or not known yet.
template <typename Holder>
void teamLoadCheckList(Holder* holder, TeamLoadAccount& account, const QString& teamId, const TeamsListState& list)
{
    if (account.live || !account.userId)
        return;
    switch (teamListStanding(list, account.userId, teamId)) {
    case TeamListStanding::listed:
        teamLoadGoLive(holder, account);
        break;
    case TeamListStanding::absent:
        holder->park();
        break;
    case TeamListStanding::unknown:
        break;
    }
}

// Follows the signed-in user. `teamId` none: the holder is the account's own
// (invitations) and loads for whoever signs in. `teamsList` none: a team's
// holder loads again at once for the next account.
template <typename Holder>
void teamLoadFollowAccount(std::shared_ptr<TeamLoadAccount>& slot, TeamsUserSource& user, Holder* holder,
                           std::optional<QString> teamId, std::function<TeamsListNotifier*()> teamsList)
{
    auto account = std::make_shared<TeamLoadAccount>();
    // In place before the first load, which reads it.
    slot = account;
    QPointer<Holder> self(holder);
    auto onUser = [self, account, teamId, teamsList](const std::optional<QString>& userId) {
        if (!self || self->isDisposed())
            return;
        account->userId = userId;
        account->live = false;
        if (!userId) {
            // The leaving account's data goes, and nothing is asked for it.
            self->park();
            return;
        }
        TeamsListNotifier* list = teamId && teamsList && account->loadedFor && account->loadedFor != userId
                                      ? teamsList()
                                      : nullptr;
        if (!list) {
            teamLoadGoLive(self.data(), *account);
            return;
        }
        self->clear();
        if (!account->listening) {
            account->listening = true;
            listen(*list, self.data(), [self, account, team = *teamId](const TeamsListState& state) {
                if (self && !self->isDisposed())
                    teamLoadCheckList(self.data(), *account, team, state);
            });
        }
        teamLoadCheckList(self.data(), *account, *teamId, list->state());
    };
    listen(user, holder, onUser);
    account->userId = user.userId();
    if (account->userId)
        teamLoadGoLive(holder, *account);
    else
        holder->park();
}

} // namespace tolvik
