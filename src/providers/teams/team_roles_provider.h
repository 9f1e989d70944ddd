#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class TeamCacheHelper;
class TeamService;
class TeamsListNotifier;
struct TeamsListState;
class TeamsUserSource;
class TeamEventFeed;

// A member of a team and the member's role text ("owner", "admin", ...).
struct TeamRoleEntry
{
    QString userId;
    QString role;
    bool operator==(const TeamRoleEntry&) const = default;
};

// One team's members with their roles, as the team cache
// ("brisko_team_cache.db") holds them: none while nobody is signed in or
// before the first read. A team the cache holds no members of is fetched once
// and stored; the cache is read again whenever the teams list changes, and the
// members are fetched again on a "team.member" event about the team. After
// another account signs in, nothing is read until that account's teams list
// has the team.
class TeamRolesNotifier final : public StateNotifier<std::optional<QList<TeamRoleEntry>>>
{
public:
    struct Deps
    {
        // The account's; none (signed out): the roles stay unknown and nothing is read.
        TeamCacheHelper* cache = nullptr;
        TeamService* service = nullptr;
        TeamEventFeed* events = nullptr;
    };

    TeamRolesNotifier(QString teamId, TeamsUserSource& user, TeamsListNotifier& teams, Deps deps);
    ~TeamRolesNotifier() override;

    const QString& teamId() const { return _teamId; }
    // Reads the cache again; with `fetch` the members come from the backend
    // first and are stored. Never throws.
    [[nodiscard]] QCoro::Task<void> reload(bool fetch = false);

protected:
    void onDispose() override;

private:
    void onUserChanged(const std::optional<QString>& userId);
    void onTeamsChanged(const TeamsListState& list);
    void goLive();

    QString _teamId;
    TeamCacheHelper* _cache;
    TeamService* _service;
    TeamsListNotifier* _teams = nullptr;
    std::optional<QString> _userId;
    std::optional<QString> _readFor; // the account the last reads were for
    bool _live = false;              // reads may run for `_userId`
    std::function<void()> _stopEvents;
    quint64 _reads = 0;
    bool _fetchedEmpty = false;
    bool _fetching = false;
};

// Team id -> its members' roles. Members go once nobody listens.
extern const FamilyProvider<TeamRolesNotifier, QString> teamRolesProvider;

} // namespace tolvik
