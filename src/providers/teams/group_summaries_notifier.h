#pragma once

#include "models/teams/group_records.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;
class TeamCacheHelper;
class TeamEventFeed;
class TeamService;

// The active workspace's group summaries by group id: the signed-in user's cached list first,
// then the backend's. `truncated`: the backend had more groups than are read.
struct GroupSummariesState
{
    bool isLoading = true;
    QMap<QString, GroupSummary> groups;
    bool truncated = false;
    std::optional<QString> error; // the fetch failed and nothing was cached

    bool operator==(const GroupSummariesState&) const = default;
};

// A "team.member" event's team id is about this workspace: text naming the workspace or one
// of its known groups.
bool memberEventConcerns(const Json& teamId, const QString& workspaceId, const QSet<QString>& groupIds);

// Starts over when the workspace or the signed-in user changes. Member events about the
// workspace and every reconnect re-read it, with the group list, once, 250 ms after the last of a burst.
class GroupSummariesNotifier final : public StateNotifier<GroupSummariesState>
{
public:
    static constexpr qint64 kRereadDelayMs = 250;

    // The signed-in account's service, cache and events; without a service nothing loads.
    GroupSummariesNotifier(StateContainer& container, TeamService* service, TeamCacheHelper* cache,
                           TeamEventFeed* events);
    ~GroupSummariesNotifier() override;

    // Reads again now, cache first.
    void reload();
    // One re-read after the delay; a later call within it moves it on.
    void rereadSoon();

private:
    [[nodiscard]] QCoro::Task<void> load(quint64 generation, std::optional<QString> userId, QString workspaceId);

    StateContainer* _container;
    TeamService* _service;
    TeamCacheHelper* _cache;
    quint64 _generation = 0;
    QString _shownFor; // the user and workspace whose summaries are shown
    TimerHandle _reread;
    std::function<void()> _removeEvents;
    std::function<void()> _removeReconnect;
};

extern const Provider<GroupSummariesNotifier> groupSummariesProvider;

} // namespace tolvik
