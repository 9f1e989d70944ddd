#include "providers/teams/teams_session.h"

#include "services/auth/auth_state.h"
#include "services/auth/hosted_auth_client.h"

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
    if (!client)
        return;
    setState(teamsSessionUserOf(client->currentSession()));
    QObject::connect(client, &HostedAuthClient::authStateChanged, this,
                     [this](const AuthState& auth) { setState(teamsSessionUserOf(auth.session)); });
}

void TeamsUserSource::setUserId(std::optional<QString> userId)
{
    if (userId && userId->isEmpty())
        userId.reset();
    setState(std::move(userId));
}

const Provider<TeamsUserSource> teamsUserProvider{
    "teamsUserProvider", [](StateContainer&) { return std::make_unique<TeamsUserSource>(HostedAuthClient::instance()); }};

} // namespace tolvik
