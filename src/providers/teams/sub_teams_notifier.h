#pragma once

#include "models/teams/team.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;
class TeamCacheHelper;
class TeamService;

// The groups of the active workspace: loading, then the cached list when
// there is one, then the backend's.
struct SubTeamsState
{
    bool isLoading = true;
    QList<Team> teams;
    std::optional<QString> error; // the fetch failed and nothing was cached

    bool operator==(const SubTeamsState&) const = default;
};

// Starts over whenever the active workspace or the signed-in user changes;
// answers of an earlier start are dropped.
class SubTeamsNotifier final : public StateNotifier<SubTeamsState>
{
public:
    // `service` and `cache` the signed-in account's; none: nothing loads.
    SubTeamsNotifier(StateContainer& container, TeamService* service, TeamCacheHelper* cache);

    // Reads the backend's list again, keeping what is shown until it answers (a group made or
    // deleted by someone else).
    void reread();

private:
    void restart();
    [[nodiscard]] QCoro::Task<void> load(quint64 generation, std::optional<QString> userId, QString workspaceId);

    StateContainer* _container;
    TeamService* _service;
    TeamCacheHelper* _cache;
    quint64 _generation = 0;
};

extern const Provider<SubTeamsNotifier> subTeamsProvider;

} // namespace tolvik
