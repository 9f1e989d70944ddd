#include "providers/assistant/assistant_home_room.h"

#include "providers/assistant/own_assistant.h"
#include "providers/auth/auth_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth/session_manager.h"
#include "services/backend/api_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"

namespace tolvik {

namespace {

QCoro::Task<void> homeRoomLoadQuietly(QCoro::Task<std::optional<QString>> load)
{
    co_await std::move(load);
}

} // namespace

AssistantHomeRoomNotifier::AssistantHomeRoomNotifier(std::optional<ChatRoom> room) : StateNotifier(std::move(room)) {}

AssistantHomeRoomNotifier::AssistantHomeRoomNotifier(StateContainer& container, SessionManager* sessions)
    : StateNotifier(std::nullopt), _container(&container), _sessions(sessions ? *sessions : signInSessionsOf(container))
{
    follow();
}

AssistantHomeRoomNotifier::~AssistantHomeRoomNotifier()
{
    if (!isDisposed())
        dispose();
}

void AssistantHomeRoomNotifier::follow()
{
    auto& user = _container->read(ownUserIdProvider);
    auto& team = _container->read(activeWorkspaceTeamIdProvider);
    _userId = user.state();
    _teamId = team.state();
    listen(user, this, [this](const std::optional<QString>&) { keyMayHaveChanged(); });
    listen(team, this, [this](const std::optional<QString>&) { keyMayHaveChanged(); });
    if (_userId && _teamId)
        spawn(homeRoomLoadQuietly(load(QPointer<AssistantHomeRoomNotifier>(this), ++_run)), "assistant.home");
}

void AssistantHomeRoomNotifier::keyMayHaveChanged()
{
    if (isDisposed() || !_container)
        return;
    const std::optional<QString> userId = _container->read(ownUserIdProvider).state();
    const std::optional<QString> teamId = _container->read(activeWorkspaceTeamIdProvider).state();
    if (userId == _userId && teamId == _teamId)
        return;
    _userId = userId;
    _teamId = teamId;
    _error.reset();
    setState(std::nullopt);
    ++_run; // an answer for the former user or workspace is dropped
    _loading = false;
    if (_userId && _teamId)
        spawn(homeRoomLoadQuietly(load(QPointer<AssistantHomeRoomNotifier>(this), ++_run)), "assistant.home");
}

QCoro::Task<std::optional<QString>> AssistantHomeRoomNotifier::reload()
{
    if (!_container || !_userId || !_teamId)
        co_return std::nullopt;
    co_return co_await load(QPointer<AssistantHomeRoomNotifier>(this), ++_run);
}

QCoro::Task<std::optional<QString>> AssistantHomeRoomNotifier::load(QPointer<AssistantHomeRoomNotifier> self, quint64 run)
{
    StateContainer& container = *self->_container;
    const std::optional<QString> teamId = self->_teamId;
    OwnAssistantNotifier& own = container.read(ownAssistantProvider);
    QPointer<OwnAssistantNotifier> owner(&own);
    const int generation = own.generation();
    const AssistantHomeCall call = container.read(assistantHomeCallProvider).state();
    self->_loading = true;
    Json home;
    std::optional<ChatRoom> room;
    std::optional<QString> failure;
    try {
        home = co_await call.fetch(teamId);
        room = ChatRoom::fromMap(home);
    } catch (const ApiError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || self->isDisposed() || self->_run != run)
        co_return std::nullopt;
    self->_loading = false;
    if (failure) {
        self->_error = failure;
        co_return std::nullopt;
    }
    self->_error.reset();
    if (teamId)
        self->_sessions.saveAssistantHome(*teamId, room->id);
    if (owner && !owner->isDisposed())
        owner->observeHome(home, generation);
    const QString id = room->id;
    self->setState(std::move(room));
    co_return id;
}

RememberedAssistantHomeIdNotifier::RememberedAssistantHomeIdNotifier(StateContainer& container, SessionManager* sessions)
    : StateNotifier(std::nullopt), _container(&container), _sessions(sessions ? *sessions : signInSessionsOf(container))
{
    listen(container.read(ownUserIdProvider), this, [this](const std::optional<QString>&) { reread(); });
    listen(container.read(activeWorkspaceTeamIdProvider), this, [this](const std::optional<QString>&) { reread(); });
    reread();
}

void RememberedAssistantHomeIdNotifier::reread()
{
    if (isDisposed() || !_container)
        return;
    const std::optional<QString> userId = _container->read(ownUserIdProvider).state();
    const std::optional<QString> teamId = _container->read(activeWorkspaceTeamIdProvider).state();
    if (!userId || !teamId) {
        setState(std::nullopt);
        return;
    }
    setState(_sessions.getAssistantHome(*teamId));
}

const Provider<AssistantHomeRoomNotifier> assistantHomeRoomProvider{
    "assistantHomeRoomProvider",
    [](StateContainer& container) { return std::make_unique<AssistantHomeRoomNotifier>(container, nullptr); }};

const Provider<RememberedAssistantHomeIdNotifier> rememberedAssistantHomeIdProvider{
    "rememberedAssistantHomeIdProvider",
    [](StateContainer& container) { return std::make_unique<RememberedAssistantHomeIdNotifier>(container, nullptr); }};

const Computed<std::optional<QString>> ownAssistantHomeIdProvider{
    "ownAssistantHomeIdProvider", [](Watch& w) -> std::optional<QString> {
        if (const std::optional<ChatRoom>& room = w.watch(assistantHomeRoomProvider))
            return room->id;
        return w.watch(rememberedAssistantHomeIdProvider);
    }};

QCoro::Task<std::optional<QString>> retryAssistantHome(StateContainer& container)
{
    AssistantHomeRoomNotifier& home = container.read(assistantHomeRoomProvider);
    try {
        co_return co_await home.reload();
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace tolvik
