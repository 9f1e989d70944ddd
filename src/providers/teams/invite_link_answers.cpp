#include "providers/teams/invite_link_answers.h"

#include "database/teams/team_cache_helper.h"
#include "providers/auth/auth_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/team_providers.h"
#include "services/auth/hosted_auth_client.h"
#include "services/http/http_transport.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/teams/team_service.h"

namespace tolvik {

bool inviteStatusPending(const QString& status)
{
    return TeamService::isPendingInviteStatus(status);
}

InviteLinkAnswers::InviteLinkAnswers(StateContainer& state, TeamService* teams) : _state(&state), _teams(teams)
{
    if (_teams)
        return;
    if (AccountSession* session = sessionOf(state)) {
        _teams = &session->teams();
        return;
    }
    ProcessContext* process = state.process();
    TeamServiceOptions options;
    options.transport = process ? &process->transport : &HttpTransport::instance();
    _signedOutCache = std::make_unique<TeamCacheHelper>(CacheBinding(QString()));
    options.cache = _signedOutCache.get();
    options.currentUserId = [] { return std::optional<QString>(); };
    // No accessToken: nothing of any account goes with these requests.
    _signedOutTeams = std::make_unique<TeamService>(std::move(options));
    _teams = _signedOutTeams.get();
}

InviteLinkAnswers::~InviteLinkAnswers() = default;

QCoro::Task<std::optional<Json>> InviteLinkAnswers::resolve(QString token)
{
    TeamService* teams = _teams;
    co_return co_await teams->resolveInviteToken(token);
}

QCoro::Task<Json> InviteLinkAnswers::accept(QString inviteId)
{
    TeamService* teams = _teams;
    co_return co_await teams->acceptInvite(inviteId);
}

QCoro::Task<bool> InviteLinkAnswers::decline(QString inviteId)
{
    QPointer<StateContainer> state = _state;
    TeamService* teams = _teams;
    const bool declined = co_await teams->declineInvite(inviteId);
    if (declined && state)
        state->read(myInvitesProvider).reload();
    co_return declined;
}

std::optional<InviteViewer> InviteLinkAnswers::viewer() const
{
    HostedAuthClient* client = _state ? signInClientOf(*_state) : nullptr;
    const std::optional<AuthSession> session = client ? client->currentSession() : std::nullopt;
    if (!session || !session->user)
        return std::nullopt;
    return InviteViewer{session->user->id, session->user->email};
}

QCoro::Task<void> InviteLinkAnswers::signOut()
{
    HostedAuthClient* client = _state ? signInClientOf(*_state) : nullptr;
    if (client)
        co_await client->signOut();
}

} // namespace tolvik
