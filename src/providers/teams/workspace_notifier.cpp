#include "providers/teams/workspace_notifier.h"

#include "models/teams/team_enums.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/voice/voice_live_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_preference_store.h"
#include "core/chat/chat_scoping.h"
#include "services/account/account_cleanup.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"

#include <QMetaObject>
#include <QPointer>

#include <map>
#include <utility>

namespace tolvik {

namespace {

QString workspacePersonal()
{
    return QString::fromLatin1(kPersonalWorkspace);
}

struct WorkspaceRefresherRegistry
{
    int next = 0;
    std::map<int, WorkspaceRefresher> refreshers;
};

WorkspaceRefresherRegistry& workspaceRefresherRegistry()
{
    static WorkspaceRefresherRegistry registry;
    return registry;
}

QPointer<WorkspaceUnreadNotifier>& workspaceUnreadSlot()
{
    static QPointer<WorkspaceUnreadNotifier> slot;
    return slot;
}

} // namespace

// ---- personal team id remembered on the device ----

CachedPersonalTeamIdNotifier::CachedPersonalTeamIdNotifier(Preferences& prefs, std::optional<QString> currentUserId)
    : StateNotifier(std::nullopt)
    , _prefs(&prefs)
{
    if (const std::optional<QString> teamId = readFor(prefs, currentUserId))
        setState(PersonalTeamRecord{*teamId, *currentUserId});
}

QString CachedPersonalTeamIdNotifier::keyFor(const QString& userId)
{
    return QStringLiteral("brisko_personal_team_id:") + userId;
}

std::optional<QString> CachedPersonalTeamIdNotifier::readFor(const Preferences& prefs,
                                                             const std::optional<QString>& userId)
{
    if (!userId || userId->isEmpty())
        return std::nullopt;
    const std::optional<QString> stored = prefs.getString(keyFor(*userId));
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return stored;
}

void CachedPersonalTeamIdNotifier::update(const QString& teamId, const std::optional<QString>& userId)
{
    if (!userId)
        return;
    const PersonalTeamRecord record{teamId, *userId};
    if (state() == record)
        return;
    setState(record);
    _prefs->setString(keyFor(*userId), teamId);
}

// ---- reachable workspaces ----

bool ReachableWorkspaces::canReach(const QString& mode) const
{
    return mode == QLatin1String(kPersonalWorkspace) || teamIds.contains(mode);
}

// ---- the active workspace ----

WorkspaceNotifier::WorkspaceNotifier(StateContainer& container, Preferences& prefs, AccountSlots* slots)
    : StateNotifier(workspacePersonal())
    , _container(&container)
    , _prefs(&prefs)
    , _restoredMode(workspacePersonal())
{
    AccountSlots& target = slots ? *slots : AccountSlots::instance();
    QPointer<WorkspaceNotifier> self(this);
    Preferences* stored = &prefs;
    _removeSlots.push_back(target.add(AccountSlot::WorkspaceStoredClear, [stored](AccountSlotContext context) -> QCoro::Task<void> {
        clearStoredWorkspace(*stored, context.oldUserId);
        co_return;
    }));
    _removeSlots.push_back(target.add(AccountSlot::WorkspaceResetToPersonal, [self](AccountSlotContext) -> QCoro::Task<void> {
        if (self)
            self->resetToPersonalForAccountSwitch();
        co_return;
    }));
    _removeSlots.push_back(target.add(AccountSlot::WorkspaceRestore, [self](AccountSlotContext context) -> QCoro::Task<void> {
        if (self && !self->isDisposed() && context.newUserId)
            co_await self->restoreForUser(*context.newUserId);
    }));
    listen(container.read(teamsUserProvider), this,
           [this](const std::optional<QString>& userId) { onUserChanged(userId); }, true);
    listen(container.read(reachableWorkspacesProvider), this, [this](const ReachableWorkspaces&) { adoptForCurrentUser(); });
    listen(container.read(workspacePreferenceStoreProvider), this,
           [this](const WorkspacePreferenceState&) { adoptForCurrentUser(); }, true);
    listen(container.read(personalTeamIdProvider), this, [this](const std::optional<QString>& personalId) {
        if (personalId && *personalId == mode())
            repairHomeId(*personalId);
    });
}

WorkspaceNotifier::~WorkspaceNotifier()
{
    if (!isDisposed())
        dispose();
}

void WorkspaceNotifier::onDispose()
{
    for (const std::function<void()>& remove : std::exchange(_removeSlots, {}))
        remove();
}

QString WorkspaceNotifier::storageKeyFor(const QString& userId)
{
    return QString::fromLatin1(kStorageKey) + QLatin1Char('_') + userId;
}

void WorkspaceNotifier::clearStoredWorkspace(Preferences& prefs, const std::optional<QString>& userId)
{
    prefs.remove(QString::fromLatin1(kStorageKey));
    if (userId && !userId->isEmpty())
        prefs.remove(storageKeyFor(*userId));
}

QString WorkspaceNotifier::modeOf(const QString& value) const
{
    const std::optional<QString> personalId = _container->read(personalTeamIdProvider).state();
    if (personalId && value == *personalId)
        return workspacePersonal();
    return value;
}

std::optional<QString> WorkspaceNotifier::currentUserId() const
{
    return _container->read(teamsUserProvider).userId();
}

void WorkspaceNotifier::markChosen(bool chosen)
{
    ValueNotifier<bool>& holder = _container->read(workspaceChosenProvider);
    if (holder.state() != chosen)
        holder.setState(chosen);
}

void WorkspaceNotifier::bumpVersion()
{
    _container->read(workspaceVersionProvider).update([](int version) { return version + 1; });
}

void WorkspaceNotifier::remember(const QString& userId, const QString& mode)
{
    _prefs->setString(storageKeyFor(userId), mode);
}

QCoro::Task<void> WorkspaceNotifier::switchWorkspace(QString value)
{
    const QString next = modeOf(value);
    if (next == mode())
        co_return;
    // A voice conversation belongs to the workspace it began in.
    VoiceLiveNotifier& voice = _container->read(voiceLiveProvider);
    if (voice.state().connState != VoiceConnState::idle)
        voice.stop();
    _userSwitched = true;
    setState(next);
    bumpVersion();
    markChosen(currentUserId().has_value());
    if (const std::optional<QString> userId = currentUserId()) {
        _container->read(workspacePreferenceStoreProvider).setActiveWorkspace(next);
        remember(*userId, next);
    }
}

bool WorkspaceNotifier::followWorkspaceOf(const std::optional<QString>& roomTeamId)
{
    const QString next = workspaceModeForRoom(roomTeamId, _container->read(personalTeamIdProvider).state());
    if (next == mode())
        return false;
    const ReachableWorkspaces& reachable = _container->read(reachableWorkspacesProvider).state();
    if (reachable.fetchedForUserId && !reachable.canReach(next))
        return false;
    spawn(switchWorkspace(next), "workspace.follow");
    return true;
}

QCoro::Task<void> WorkspaceNotifier::restoreForUser(QString userId)
{
    if (_userSwitched)
        co_return;
    const QString stored = _prefs->getString(storageKeyFor(userId)).value_or(workspacePersonal());
    const QString restored = modeOf(stored);
    if (!isDisposed() && !_userSwitched && _restoredMode == QLatin1String(kPersonalWorkspace) &&
        mode() == QLatin1String(kPersonalWorkspace) && restored != QLatin1String(kPersonalWorkspace)) {
        _restoredMode = restored;
        setState(restored);
    }
}

void WorkspaceNotifier::resetToPersonalForAccountSwitch()
{
    if (!isDisposed() && mode() != QLatin1String(kPersonalWorkspace))
        setState(workspacePersonal());
}

void WorkspaceNotifier::onUserChanged(const std::optional<QString>& userId)
{
    if (!userId) {
        if (mode() != QLatin1String(kPersonalWorkspace))
            setState(workspacePersonal());
        _boundUserId.reset();
        _userSwitched = false;
        _restoredMode = workspacePersonal();
        _serverFollowed = false;
        markChosen(false);
        return;
    }
    if (userId != _boundUserId) {
        // Another account takes over without a sign-out between: it starts
        // from its own space, not from the workspace the last one had open.
        if (_boundUserId && mode() != QLatin1String(kPersonalWorkspace))
            setState(workspacePersonal());
        _boundUserId = userId;
        _userSwitched = false;
        _restoredMode = workspacePersonal();
        _serverFollowed = false;
        markChosen(false);
        spawn(restoreForUser(*userId), "workspace.restore");
    }
    adoptRememberedWorkspace(*userId);
}

void WorkspaceNotifier::adoptForCurrentUser()
{
    if (const std::optional<QString> userId = currentUserId())
        adoptRememberedWorkspace(*userId);
}

void WorkspaceNotifier::adoptRememberedWorkspace(const QString& userId)
{
    if (isDisposed() || _userSwitched)
        return;
    const ReachableWorkspaces reachable = _container->read(reachableWorkspacesProvider).state();
    if (reachable.fetchedForUserId != userId)
        return;
    if (mode() == QLatin1String(kPersonalWorkspace)) {
        auto& store = _container->read(workspacePreferenceStoreProvider);
        if (const std::optional<QString> handed = store.adoptActiveWorkspaceOnce()) {
            const QString adopted = modeOf(*handed);
            if (adopted != QLatin1String(kPersonalWorkspace) && reachable.canReach(adopted))
                restoreTo(userId, adopted);
        }
    }
    followServerWorkspace(userId, reachable);
}

void WorkspaceNotifier::followServerWorkspace(const QString& userId, const ReachableWorkspaces& reachable)
{
    if (_serverFollowed)
        return;
    const WorkspacePreferenceState synced = _container->read(workspacePreferenceStoreProvider).state();
    if (synced.userId != userId || !synced.synced)
        return;
    _serverFollowed = true;
    if (synced.hasActiveWorkspace) {
        const QString server = modeOf(synced.activeWorkspace.value_or(workspacePersonal()));
        const bool reachableServer = server == QLatin1String(kPersonalWorkspace) || reachable.canReach(server);
        if (mode() == _restoredMode && server != mode() && reachableServer)
            restoreTo(userId, server);
    }
    // Everything the choice reads is in: the device, the synced value, the teams list.
    markChosen(true);
}

void WorkspaceNotifier::restoreTo(const QString& userId, const QString& next)
{
    _restoredMode = next;
    if (mode() == next)
        return;
    setState(next);
    bumpVersion();
    remember(userId, next);
}

void WorkspaceNotifier::repairHomeId(const QString& personalTeamId)
{
    if (isDisposed())
        return;
    if (_restoredMode == personalTeamId)
        _restoredMode = workspacePersonal();
    setState(workspacePersonal());
    bumpVersion();
    if (const std::optional<QString> userId = currentUserId())
        remember(*userId, workspacePersonal());
}

// ---- unread counts ----

WorkspaceUnreadNotifier::WorkspaceUnreadNotifier() : StateNotifier(QMap<QString, int>{})
{
    workspaceUnreadSlot() = this;
}

WorkspaceUnreadNotifier::~WorkspaceUnreadNotifier() = default;

WorkspaceUnreadNotifier* WorkspaceUnreadNotifier::current()
{
    return workspaceUnreadSlot().data();
}

void WorkspaceUnreadNotifier::increment(const QString& messageMode, const QString& activeMode)
{
    if (messageMode == activeMode)
        return;
    QMap<QString, int> next = state();
    next[messageMode] = next.value(messageMode, 0) + 1;
    setState(std::move(next));
}

void WorkspaceUnreadNotifier::clear(const QString& mode)
{
    if (!state().contains(mode))
        return;
    QMap<QString, int> next = state();
    next.remove(mode);
    setState(std::move(next));
}

// ---- checks and refresh ----

bool isWorkspaceGuest(const TeamsListState& teams, const QString& teamId)
{
    return teams.rolesByTeamId.value(teamId) == teamMemberRoleWire(TeamMemberRole::guest);
}

void resetsWithWorkspace(Watch& watch)
{
    watch.watch(teamsUserProvider);
    watch.watch(workspaceVersionProvider);
}

std::function<void()> addWorkspaceRefresher(WorkspaceRefresher refresher)
{
    WorkspaceRefresherRegistry& registry = workspaceRefresherRegistry();
    const int id = ++registry.next;
    registry.refreshers.emplace(id, std::move(refresher));
    return [id] { workspaceRefresherRegistry().refreshers.erase(id); };
}

void refreshWorkspaceScoped(StateContainer& container)
{
    container.read(workspaceVersionProvider).update([](int version) { return version + 1; });
    const auto refreshers = workspaceRefresherRegistry().refreshers;
    for (const auto& [id, refresher] : refreshers) {
        try {
            refresher(container);
        } catch (const std::exception&) {
            // A feature's refresh failure stays with that feature.
        }
    }
    container.read(workspaceUnreadProvider).clear(container.read(workspaceProvider).mode());
}

void onWorkspaceChanged(StateContainer& container)
{
    refreshWorkspaceScoped(container);
}

// ---- providers ----

const Provider<CachedPersonalTeamIdNotifier> cachedPersonalTeamIdProvider{
    "cachedPersonalTeamIdProvider", [](StateContainer& container) {
        return std::make_unique<CachedPersonalTeamIdNotifier>(Preferences::instance(),
                                                              container.read(teamsUserProvider).userId());
    }};

const Provider<WorkspaceNotifier> workspaceProvider{"workspaceProvider", [](StateContainer& container) {
    return std::make_unique<WorkspaceNotifier>(container, Preferences::instance());
}};

const Provider<ValueNotifier<int>> workspaceVersionProvider{
    "workspaceVersionProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<int>>(0); }};

const Provider<ValueNotifier<bool>> workspaceChosenProvider{
    "workspaceChosenProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(false); }};

void whenWorkspaceChosen(StateContainer& container, Scheduler& scheduler, QObject* context, std::function<void()> then)
{
    // The holder is read after the notifier exists, which keeps it current.
    container.read(workspaceProvider);
    ValueNotifier<bool>& chosen = container.read(workspaceChosenProvider);
    if (chosen.state()) {
        then();
        return;
    }
    struct Wait
    {
        std::function<void()> then;
        QMetaObject::Connection watch;
        TimerHandle cap;
        void finish()
        {
            QObject::disconnect(watch);
            cap.cancel();
            if (std::function<void()> run = std::exchange(then, nullptr))
                run();
        }
    };
    auto wait = std::make_shared<Wait>();
    wait->then = std::move(then);
    QPointer<QObject> alive(context);
    wait->watch = listen(chosen, context, [wait](bool now) {
        if (now)
            wait->finish();
    });
    wait->cap = scheduler.singleShot(kWorkspaceChoiceCapMs, [wait, alive] {
        if (alive)
            wait->finish();
    });
}

const Provider<WorkspaceUnreadNotifier> workspaceUnreadProvider{
    "workspaceUnreadProvider", [](StateContainer&) { return std::make_unique<WorkspaceUnreadNotifier>(); }};

const Computed<std::optional<QString>> personalTeamIdProvider{
    "personalTeamIdProvider", [](Watch& w) -> std::optional<QString> {
        const TeamsListState& list = w.watch(myTeamsProvider);
        const std::optional<QString> userId = w.watch(teamsUserProvider);
        for (const Team& team : list.teams) {
            if (!team.isPersonalHomeOf(userId))
                continue;
            // A provider may not change another while it is computed: remember
            // the id right after.
            QPointer<CachedPersonalTeamIdNotifier> cached = &w.container().read(cachedPersonalTeamIdProvider);
            QMetaObject::invokeMethod(
                cached.data(),
                [cached, teamId = team.id, userId] {
                    if (cached && !cached->isDisposed())
                        cached->update(teamId, userId);
                },
                Qt::QueuedConnection);
            return team.id;
        }
        const std::optional<PersonalTeamRecord>& remembered = w.watch(cachedPersonalTeamIdProvider);
        if (remembered && userId && remembered->userId == *userId)
            return remembered->teamId;
        return std::nullopt;
    }};

const Computed<std::optional<QString>> activeWorkspaceTeamIdProvider{
    "activeWorkspaceTeamIdProvider", [](Watch& w) -> std::optional<QString> {
        const QString& mode = w.watch(workspaceProvider);
        if (mode == QLatin1String(kPersonalWorkspace))
            return w.watch(personalTeamIdProvider);
        return mode;
    }};

const Computed<ReachableWorkspaces> reachableWorkspacesProvider{
    "reachableWorkspacesProvider", [](Watch& w) {
        const TeamsListState& list = w.watch(myTeamsProvider);
        ReachableWorkspaces reachable;
        if (list.hasFetched)
            reachable.fetchedForUserId = list.fetchedForUserId;
        for (const Team& team : list.teams)
            reachable.teamIds.insert(team.id);
        return reachable;
    }};

const Computed<bool> isActiveTeamAdminProvider{"isActiveTeamAdminProvider", [](Watch& w) {
    const std::optional<QString> activeId = w.watch(activeWorkspaceTeamIdProvider);
    const std::optional<QString> userId = w.watch(teamsUserProvider);
    if (!activeId || !userId)
        return false;
    const TeamsListState& list = w.watch(myTeamsProvider);
    if (isManagingRoleText(list.rolesByTeamId.value(*activeId)))
        return true;
    for (const Team& team : list.teams) {
        if (team.id == *activeId && team.createdBy == *userId)
            return true;
    }
    // The member list decides; while it loads there is none.
    const TeamLoadState<TeamDetail>& detail = w.watch(teamDetailProvider(*activeId));
    if (!detail.value)
        return false;
    for (const TeamMember& member : detail.value->members) {
        if (member.userId == *userId)
            return member.role == TeamMemberRole::owner || member.role == TeamMemberRole::admin;
    }
    return false;
}};

WorkspaceGuestNotifier::WorkspaceGuestNotifier(TeamsListNotifier& teams, QString teamId)
    : StateNotifier(isWorkspaceGuest(teams.state(), teamId))
{
    listen(select(teams, [teamId](const TeamsListState& list) { return isWorkspaceGuest(list, teamId); }), this,
           [this](bool guest) { setState(guest); });
}

const FamilyProvider<WorkspaceGuestNotifier, QString> isWorkspaceGuestProvider{
    "isWorkspaceGuestProvider", [](StateContainer& container, const QString& teamId) {
        return std::make_unique<WorkspaceGuestNotifier>(container.read(myTeamsProvider), teamId);
    }};

const Computed<bool> isActiveWorkspaceGuestProvider{"isActiveWorkspaceGuestProvider", [](Watch& w) {
    const std::optional<QString> activeId = w.watch(activeWorkspaceTeamIdProvider);
    if (!activeId)
        return false;
    return w.watch(isWorkspaceGuestProvider(*activeId));
}};

} // namespace tolvik
