#pragma once

#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class AccountSlots;
class Scheduler;
class Preferences;
class StateContainer;
class TeamsListNotifier;
struct TeamsListState;

// The personal team remembered on this device for a user.
struct PersonalTeamRecord
{
    QString teamId;
    QString userId;
    bool operator==(const PersonalTeamRecord&) const = default;
};

// Keeps "brisko_personal_team_id:<user id>" so the personal team's id is known
// before the teams list is fetched.
class CachedPersonalTeamIdNotifier final : public StateNotifier<std::optional<PersonalTeamRecord>>
{
public:
    CachedPersonalTeamIdNotifier(Preferences& prefs, std::optional<QString> currentUserId);

    // None for a missing or empty user id, or when nothing is stored.
    static std::optional<QString> readFor(const Preferences& prefs, const std::optional<QString>& userId);
    static QString keyFor(const QString& userId);
    void update(const QString& teamId, const std::optional<QString>& userId);

private:
    Preferences* _prefs;
};

// Which workspaces the user can reach: all teams of the fetched teams list.
struct ReachableWorkspaces
{
    std::optional<QString> fetchedForUserId; // the list was fetched for this user
    QSet<QString> teamIds;

    bool canReach(const QString& mode) const;
    bool operator==(const ReachableWorkspaces&) const = default;
};

// The active workspace: "personal" (the user's own space) or a workspace's
// team id. Remembered per user on this device ("brisko_active_workspace_<uid>")
// and across devices ("workspace.active"); restored at sign-in from the device,
// then the synced value, then the server's value, until the user switches.
class WorkspaceNotifier final : public StateNotifier<QString>
{
public:
    static constexpr const char* kStorageKey = "brisko_active_workspace";

    // Registers its sign-out and account-switch steps with `slots` (none: the
    // process ones): the leaving user's stored choice is removed, an account
    // switch starts from "personal", a restored session restores the choice.
    WorkspaceNotifier(StateContainer& container, Preferences& prefs, AccountSlots* slots = nullptr);
    ~WorkspaceNotifier() override;

    const QString& mode() const { return state(); }

    // Makes V (a team id or "personal") active; the personal team's id is
    // stored as "personal". Completes after the device key was written.
    [[nodiscard]] QCoro::Task<void> switchWorkspace(QString value);
    // Switches to a room's workspace when allowed; true when it switched.
    bool followWorkspaceOf(const std::optional<QString>& roomTeamId);
    // Adopts the mode remembered on this device, when nothing else was chosen.
    [[nodiscard]] QCoro::Task<void> restoreForUser(QString userId);
    void resetToPersonalForAccountSwitch();

    static QString storageKeyFor(const QString& userId);
    static void clearStoredWorkspace(Preferences& prefs, const std::optional<QString>& userId);

    bool userSwitched() const { return _userSwitched; }

private:
    QString modeOf(const QString& value) const;
    std::optional<QString> currentUserId() const;
    void onUserChanged(const std::optional<QString>& userId);
    void adoptForCurrentUser();
    void adoptRememberedWorkspace(const QString& userId);
    void followServerWorkspace(const QString& userId, const ReachableWorkspaces& reachable);
    void restoreTo(const QString& userId, const QString& mode);
    void repairHomeId(const QString& personalTeamId);
    void markChosen(bool chosen);
    void bumpVersion();
    void remember(const QString& userId, const QString& mode);
    void onDispose() override;

    StateContainer* _container;
    Preferences* _prefs;
    std::optional<QString> _boundUserId;
    bool _userSwitched = false;
    QString _restoredMode;
    bool _serverFollowed = false;
    std::vector<std::function<void()>> _removeSlots;
};

// Counts of unread messages per workspace mode that is not active.
class WorkspaceUnreadNotifier final : public StateNotifier<QMap<QString, int>>
{
public:
    WorkspaceUnreadNotifier();
    ~WorkspaceUnreadNotifier() override;

    void increment(const QString& messageMode, const QString& activeMode);
    void clear(const QString& mode);

    // The latest created holder, for the realtime listener outside the container.
    static WorkspaceUnreadNotifier* current();
};

extern const Provider<CachedPersonalTeamIdNotifier> cachedPersonalTeamIdProvider;
extern const Provider<WorkspaceNotifier> workspaceProvider;
extern const Provider<ValueNotifier<int>> workspaceVersionProvider;
// True once the active workspace is chosen for the signed-in user: the teams list and the synced
// preferences were read for them, so a workspace remembered on another device is adopted, or they
// switched themselves. False signed out and from each sign-in until then.
extern const Provider<ValueNotifier<bool>> workspaceChosenProvider;
// How long a first screen waits for that choice before it opens anyway.
inline constexpr qint64 kWorkspaceChoiceCapMs = 5000;
// Runs `then` once, while `context` lives: when the workspace is chosen (at once when it is), else
// kWorkspaceChoiceCapMs after the call by `scheduler`'s time.
void whenWorkspaceChosen(StateContainer& container, Scheduler& scheduler, QObject* context, std::function<void()> then);
extern const Provider<WorkspaceUnreadNotifier> workspaceUnreadProvider;
extern const Computed<std::optional<QString>> personalTeamIdProvider;
extern const Computed<std::optional<QString>> activeWorkspaceTeamIdProvider;
extern const Computed<ReachableWorkspaces> reachableWorkspacesProvider;
// Owner or admin of the active workspace: by my role in the teams list, as
// its creator, else by my entry in its member list (teamDetailProvider).
extern const Computed<bool> isActiveTeamAdminProvider;
extern const Computed<bool> isActiveWorkspaceGuestProvider;

// My role in that team is "guest".
bool isWorkspaceGuest(const TeamsListState& teams, const QString& teamId);

// Whether my role in one team is "guest"; follows only that team's role.
class WorkspaceGuestNotifier final : public StateNotifier<bool>
{
public:
    WorkspaceGuestNotifier(TeamsListNotifier& teams, QString teamId);
};

extern const FamilyProvider<WorkspaceGuestNotifier, QString> isWorkspaceGuestProvider;

// Makes a computation depend on the signed-in user and the workspace version,
// so it is computed again after sign-in, account switch and every switch.
void resetsWithWorkspace(Watch& watch);

// What features reload after a workspace switch (tasks, documents, the room
// list, the open room, a live voice conversation); each feature adds its own.
using WorkspaceRefresher = std::function<void(StateContainer&)>;
// Answers the remover.
std::function<void()> addWorkspaceRefresher(WorkspaceRefresher refresher);

// The refresh after a switch: the version goes up, every refresher runs (a
// failure of one is ignored) and the active workspace's unread count clears.
void refreshWorkspaceScoped(StateContainer& container);
// What a screen runs right after switching for the user.
void onWorkspaceChanged(StateContainer& container);

} // namespace tolvik
