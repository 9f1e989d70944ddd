#include "providers/meetings/address_link_roster.h"

#include "database/teams/team_cache_helper.h"
#include "providers/meetings/address_links_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "services/session/account_session.h"
#include "providers/teams/teams_list_notifier.h"
#include "services/teams/team_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

QStringList addressLinkRosterTeamIds(const QList<Team>& teams)
{
    QStringList ids;
    for (const Team& team : teams) {
        if (team.teamType != TeamType::personal)
            ids.append(team.id);
    }
    return ids;
}

QCoro::Task<QList<User>> addressLinkRoster(QStringList teamIds, AddressLinkRosterSources sources)
{
    if (teamIds.isEmpty())
        co_return QList<User>();
    QList<TeamMember> members;
    bool batchRead = false;
    QMap<QString, QList<TeamMember>> byTeam;
    try {
        byTeam = co_await sources.membersForTeams(teamIds);
        batchRead = true;
    } catch (...) {
        // The batch read failed: the team cache below stands in.
        logCaughtFailure(logCategory("meetings"), "reading the teams' members", QtDebugMsg);
    }
    for (const QString& teamId : teamIds) {
        if (batchRead) {
            members += byTeam.value(teamId);
            continue;
        }
        try {
            QList<TeamMember> cached = co_await sources.cachedMembers(teamId);
            members += cached;
        } catch (...) {
            // A team whose cache cannot be read offers nobody.
            logCaughtFailure(logCategory("meetings"), "reading a team's cached members", QtDebugMsg);
        }
    }
    co_return addressLinkCandidates(members);
}

AddressLinkRosterNotifier::AddressLinkRosterNotifier(AddressLinkRosterSources sources)
    : StateNotifier(std::nullopt), _sources(std::move(sources))
{
}

void AddressLinkRosterNotifier::teamsChanged(const QList<Team>& teams)
{
    const QStringList ids = addressLinkRosterTeamIds(teams);
    const QString joined = ids.join(QLatin1Char(','));
    if (_joinedIds == joined)
        return;
    _joinedIds = joined;
    setState(std::nullopt);
    spawn(load(ids, ++_generation), "address link roster");
}

QCoro::Task<void> AddressLinkRosterNotifier::load(QStringList teamIds, int generation)
{
    QPointer<AddressLinkRosterNotifier> self(this);
    QCoro::Task<QList<User>> reading = addressLinkRoster(std::move(teamIds), _sources);
    QList<User> users = co_await reading;
    if (!self || isDisposed() || generation != _generation)
        co_return;
    setState(std::move(users));
}

const Provider<AddressLinkRosterNotifier> addressLinkRosterProvider{
    "addressLinkRosterProvider", [](StateContainer& container) {
        // Without a session the teams list is empty, so nothing is read.
        AddressLinkRosterSources sources;
        if (AccountSession* session = sessionOf(container)) {
            TeamService* teams = &session->teams();
            TeamCacheHelper* cache = &session->teamCache();
            sources.membersForTeams = [teams](QStringList ids) { return teams->getMembersForTeams(std::move(ids)); };
            sources.cachedMembers = [cache](QString teamId) { return cache->getTeamMembers(std::move(teamId)); };
        }
        auto notifier = std::make_unique<AddressLinkRosterNotifier>(std::move(sources));
        QPointer<AddressLinkRosterNotifier> guard(notifier.get());
        listen(
            container.read(myTeamsProvider), notifier.get(),
            [guard](const TeamsListState& list) {
                if (guard)
                    guard->teamsChanged(list.teams);
            },
            true);
        return notifier;
    }};

} // namespace tolvik
