#include "providers/teams/teams_session.h"

#include "providers/session/account_session_provider.h"
#include "services/auth/auth_state.h"
#include "services/auth/hosted_auth_client.h"
#include "services/session/account_session.h"
#include "services/session/session_host.h"

namespace tolvik {

namespace {

std::optional<QString> teamsSessionUserOf(const std::optional<AuthSession>& session)
{
    if (!session || !session->user || session->user->id.isEmpty())
        return std::nullopt;
    return session->user->id;
}

} // namespace

TeamsUserSource::TeamsUserSource(HostedAuthClient* client) : StateNotifier(std::nullopt)
{
    if (client)
        follow(*client);
}

void TeamsUserSource::follow(HostedAuthClient& client)
{
    setState(teamsSessionUserOf(client.currentSession()));
    QObject::connect(&client, &HostedAuthClient::authStateChanged, this,
                     [this](const AuthState& auth) { setState(teamsSessionUserOf(auth.session)); });
}

void TeamsUserSource::setUserId(std::optional<QString> userId)
{
    if (userId && userId->isEmpty())
        userId.reset();
    setState(std::move(userId));
}

const Provider<TeamsUserSource> teamsUserProvider{
    "teamsUserProvider", [](StateContainer& container) {
        if (SessionHost* host = container.sessionHost())
            return std::make_unique<TeamsUserSource>(host->signIn().hosted);
        // A window with no host of sessions has no sign-in to follow: signed out until told.
        return std::make_unique<TeamsUserSource>();
    }};

TeamService& requireTeamService(StateContainer& container)
{
    return requireSession(container).teams();
}

TeamsAccount teamsAccountOf(StateContainer& container)
{
    TeamsAccount account;
    if (AccountSession* session = sessionOf(container)) {
        account.service = &session->teams();
        account.cache = &session->teamCache();
        account.events = &session->teamEvents();
        account.registry = &session->syncRegistry();
    }
    return account;
}

} // namespace tolvik
