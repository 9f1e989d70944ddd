#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QString>

#include <optional>

namespace tolvik {

class HostedAuthClient;
class StateContainer;
class SyncRegistry;
class TeamCacheHelper;
class TeamEventFeed;
class TeamService;

// Who is signed in, as the teams and workspace holders follow it: the user id,
// none while signed out. By default it follows the hosted sign-in client's
// session; the sign-in state may set it instead (setUserId).
class TeamsUserSource final : public StateNotifier<std::optional<QString>>
{
public:
    // `client`: follow that client's session; none = start signed out and wait
    // for setUserId.
    explicit TeamsUserSource(HostedAuthClient* client = nullptr);

    // From now on the user of `client`'s session.
    void follow(HostedAuthClient& client);
    void setUserId(std::optional<QString> userId);
    const std::optional<QString>& userId() const { return state(); }
};

// Follows the window's sign-in client (its session host's); in a container without a host, signed
// out until setUserId.
extern const Provider<TeamsUserSource> teamsUserProvider;

// The signed-in account's team objects from the window's session, all null while none is open.
// Read in a factory it is a dependency: the holder is rebuilt over the next account's.
struct TeamsAccount
{
    TeamService* service = nullptr;
    TeamCacheHelper* cache = nullptr;
    TeamEventFeed* events = nullptr;
    SyncRegistry* registry = nullptr;
};
TeamsAccount teamsAccountOf(StateContainer& container);
// The window's account's team service, read once (screens and widgets acting on a tap);
// NotSignedInException while no session is open.
TeamService& requireTeamService(StateContainer& container);

} // namespace tolvik
