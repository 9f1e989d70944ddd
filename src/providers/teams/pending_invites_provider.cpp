#include "providers/teams/pending_invites_provider.h"

#include "providers/state/state_container.h"
#include "providers/teams/team_load_account.h"
#include "providers/teams/teams_session.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/teams/team_event_feed.h"
#include "services/teams/team_service.h"
#include "utils/json/json_read.h"

#include <QPointer>

#include <utility>

namespace tolvik {

PendingInvitesNotifier::PendingInvitesNotifier(TeamsUserSource& user, QString teamId, Read read,
                                               std::function<TeamsListNotifier*()> teams)
    : _teamId(std::move(teamId))
    , _read(std::move(read))
{
    // Nobody's session to ask: parked until a holder is made over one.
    if (!_read) {
        park();
        return;
    }
    teamLoadFollowAccount(_account, user, this, _teamId, std::move(teams));
}

QCoro::Task<QList<Json>> PendingInvitesNotifier::load()
{
    const QString teamId = _teamId;
    if (!_read)
        throw NotSignedInException();
    Read read = _read;
    co_return co_await read(teamId);
}

const FamilyProvider<PendingInvitesNotifier, QString> pendingInvitesProvider{
    "pendingInvitesProvider",
    [](StateContainer& container, const QString& teamId) {
        PendingInvitesNotifier::Read read;
        if (TeamService* service = teamsAccountOf(container).service)
            read = [service](QString id) { return service->getTeamInvites(std::move(id)); };
        return std::make_unique<PendingInvitesNotifier>(container.read(teamsUserProvider), teamId, std::move(read),
                                                        teamsListIn(container));
    },
    FamilyOptions{.autoDispose = true}};

std::function<void()> followPendingInvites(StateContainer& state, QString teamId, std::function<void()> changed,
                                           TeamEventFeed* events)
{
    TeamEventFeed* feed = events ? events : teamsAccountOf(state).events;
    if (!feed)
        return {};
    auto hook = std::make_shared<std::function<void()>>(std::move(changed));
    std::function<void()> removeEvents = feed->listenTeamEvents([hook, teamId](const TeamEvent& event) {
        if (event.kind == QLatin1String("team.invite")
            && JsonRead::text(event.data, "team_id") == std::optional<QString>(teamId) && *hook)
            (*hook)();
    });
    std::function<void()> removeReconnect = feed->onReconnect([hook] {
        if (*hook)
            (*hook)();
    });
    return [removeEvents, removeReconnect] {
        if (removeEvents)
            removeEvents();
        if (removeReconnect)
            removeReconnect();
    };
}

QCoro::Task<bool> resendPendingInvite(StateContainer& state, QString teamId, QString inviteId)
{
    TeamService& service = requireTeamService(state);
    co_return co_await service.resendInvite(std::move(teamId), std::move(inviteId));
}

QCoro::Task<bool> cancelPendingInvite(StateContainer& state, QString teamId, QString inviteId)
{
    TeamService& service = requireTeamService(state);
    co_return co_await service.cancelInvite(std::move(teamId), std::move(inviteId));
}

} // namespace tolvik
