#pragma once

#include "core/features/workspace_module.h"
#include "models/teams/team.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

class SyncRegistry;
class TeamCacheHelper;
class TeamEventFeed;
class TeamService;
class TeamsUserSource;

// The signed-in user's teams (personal space, workspaces, groups) with the
// user's role in each.
struct TeamsListState
{
    QList<Team> teams;
    QMap<QString, QString> rolesByTeamId;
    bool isLoading = true;
    bool hasFetched = false;
    std::optional<QString> fetchedForUserId;
    std::optional<Instant> fetchedAt; // when the last successful fetch started

    static TeamsListState initial() { return {}; }
    static TeamsListState signedOut()
    {
        TeamsListState state;
        state.isLoading = false;
        return state;
    }

    // Keeps hasFetched, fetchedForUserId and fetchedAt.
    TeamsListState copyWith(std::optional<QList<Team>> newTeams, std::optional<QMap<QString, QString>> newRoles,
                            std::optional<bool> newIsLoading) const;

    bool operator==(const TeamsListState&) const = default;
};

// Holds the user's teams: cache first, then the backend. Takes part in the
// offline start as the blocking sync domain "teams", refreshes on every
// gateway reconnect and on "team.member" events about the user, follows
// sign-in, sign-out and account switches, and after a good refresh warms the
// member cache (and, when installed, the members' avatars).
class TeamsListNotifier final : public StateNotifier<TeamsListState>
{
public:
    // A refused request's own message; none for any other failure.
    static std::optional<QString> refusalText(const std::exception& error);
    static constexpr const char* kDomain = "teams";

    struct Deps
    {
        // The signed-in account's; without a service and a cache the list stays signed out.
        TeamService* service = nullptr;
        TeamCacheHelper* cache = nullptr;
        TeamEventFeed* events = nullptr;     // none: no event or reconnect refreshes
        SyncRegistry* registry = nullptr;    // none: not a sync domain
        // Warms the avatars of the given teams' cached members, for as long
        // as the guard (this holder) lives.
        std::function<void(QStringList, AliveGuard)> prefetchAvatars;
    };

    TeamsListNotifier(TeamsUserSource& user, Deps deps);
    ~TeamsListNotifier() override;

    // The refresh: true when the list was fetched and cached. An answer that arrives after
    // the signed-in user changed is dropped (false).
    [[nodiscard]] QCoro::Task<bool> refreshTeams();
    // Optimistic module switch; the server's list replaces it, a refusal
    // restores the earlier list and is passed on.
    [[nodiscard]] QCoro::Task<void> setModule(QString teamId, QString moduleWire, bool enabled);
    [[nodiscard]] QCoro::Task<void> setModule(QString teamId, WorkspaceModule module, bool enabled);
    void updateTeamBuildChannel(const QString& teamId, const QString& channel);
    void updateTeamShareHistoryWithNewMembers(const QString& teamId, bool enabled);

    // The hydrate step of the sync domain.
    [[nodiscard]] QCoro::Task<void> hydrateFromCache();

private:
    struct Impl;

    std::optional<QString> currentUserId() const;
    void onUserChanged(const std::optional<QString>& userId);
    void registerWithSyncRegistry();
    [[nodiscard]] QCoro::Task<void> loadFromCache();
    // Shows the signed-in user's cached list; `isLoading` as copyWith takes it.
    [[nodiscard]]
    QCoro::Task<void> applyCachedTeams(bool onlyIntoEmptyList, std::optional<bool> isLoading, QString failureNote);
    [[nodiscard]] QCoro::Task<bool> prefetchAllTeamMembers(QList<Team> teams);
    [[nodiscard]] QCoro::Task<void> warmMembers(QList<Team> teams);
    void replaceTeam(const QString& teamId, const std::function<Team(const Team&)>& change);
    void onDispose() override;

    std::unique_ptr<Impl> _d;
};

extern const Provider<TeamsListNotifier> myTeamsProvider;

// The teams, or none while loading: loading while the list is empty and it is
// either loading or never fetched.
extern const Computed<std::optional<QList<Team>>> myTeamsAsyncProvider;

} // namespace tolvik
