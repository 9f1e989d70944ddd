#include "screens/room_info/room_access/room_visibility_setting.h"

#include "core/chat/room_work.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"
#include "widgets/room_access/open_earlier_work_panel.h"
#include "screens/room_info/room_access/room_visibility_picker.h"
#include "providers/room_info/room_info_calls.h"

#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace tolvik {

namespace room_visibility_setting_detail {

const QString& applyFallback()
{
    static const QString text = QStringLiteral("Couldn't change who can see work made here");
    return text;
}

const QString& snackFallback()
{
    static const QString text = QStringLiteral("Couldn't change who sees work made here");
    return text;
}

RoomCommands& commandsOf(StateContainer& state)
{
    // The window's chat state owns the room; a view never starts one of its own.
    if (!state.contains(chatProvider))
        throw std::runtime_error("No chat state in this window");
    return state.read(chatProvider).actions().roomCommands();
}

// The work that follows the room once its load ends; a failed load counts as none.
QCoro::Task<RoomWork> settledRoomWork(QPointer<RoomWorkNotifier> holder)
{
    if (!holder)
        co_return RoomWork{};
    if (holder->state().isLoading) {
        Completer<void> settled;
        QCoro::Task<void> waiting = settled.task();
        // The listener holds the only producer: a holder that goes away breaks the wait.
        const QMetaObject::Connection watch =
            listen(*holder, holder.data(), [settled](const TeamLoadState<RoomWork>& state) mutable {
                if (!state.isLoading)
                    settled.complete();
            });
        try {
            co_await std::move(waiting);
        } catch (...) {
            co_return RoomWork{};
        }
        QObject::disconnect(watch);
    }
    if (!holder || holder->state().error)
        co_return RoomWork{};
    co_return holder->state().value.value_or(RoomWork{});
}

// Puts the old value back, but only for the account that made the change.
QCoro::Task<std::optional<QString>> undoVisibility(QPointer<StateContainer> state, QString roomId, RoomVisibility old,
                                                   std::optional<QString> actingUser)
{
    if (!state || !actingUser || !state->contains(chatProvider)
        || state->read(chatProvider).signedInUserId() != actingUser)
        co_return std::nullopt;
    try {
        co_await commandsOf(*state).setRoomVisibility(roomId, old, false);
    } catch (...) {
        co_return RoomInfoCalls::failureText(std::current_exception(), snackFallback());
    }
    co_return std::nullopt;
}

UndoStep undoVisibilityStep(QPointer<StateContainer> state, const QString& roomId, RoomVisibility old,
                            const std::optional<QString>& actingUser)
{
    return [state, roomId, old, actingUser] { return undoVisibility(state, roomId, old, actingUser); };
}

QCoro::Task<bool> refusedConfirm()
{
    co_return false;
}

} // namespace room_visibility_setting_detail

struct RoomVisibilitySetting::Shown
{
    ChatRoom room;
    QString workspaceName;
};

RoomVisibilitySetting::RoomVisibilitySetting(StateContainer& state, QString roomId, bool canManage, QWidget* parent)
    : HostPlacedRow(parent), _state(&state), _roomId(std::move(roomId)), _canManage(canManage)
{
    setObjectName(QStringLiteral("room-visibility-setting"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    const auto again = [this](const auto&) { render(); };
    listen(state.read(roomByIdProvider(_roomId)), this, again);
    listen(state.read(roomsNotifierProvider), this, again);
    if (state.contains(chatProvider))
        listen(select(state.read(chatProvider), [](const ChatState& chat) { return chat.selectedChat; }), this, again);
    render();
}

RoomVisibilitySetting::~RoomVisibilitySetting() = default;

std::optional<RoomVisibilitySetting::Shown> RoomVisibilitySetting::shown() const
{
    if (!_state)
        return std::nullopt;
    std::optional<ChatRoom> room = _state->read(roomByIdProvider(_roomId)).state();
    if (!room)
        room = listedRoom(_state->read(roomsNotifierProvider).state().chatRooms, _roomId);
    if (!room && _state->contains(chatProvider)) {
        const std::optional<ChatRoom>& open = _state->read(chatProvider).state().selectedChat;
        if (open && open->id == _roomId)
            room = open;
    }
    if (!room || room->type == ChatRoomType::direct)
        return std::nullopt;
    const QString name = roomWorkspaceName(*_state, room->teamId);
    return Shown{*room, name};
}

bool RoomVisibilitySetting::mayChange(const Shown& shown) const
{
    return _canManage && !shown.room.parentRoomId;
}

void RoomVisibilitySetting::render()
{
    const std::optional<Shown> now = shown();
    showContent(now.has_value());
    const bool watchWork = now && mayChange(*now) && now->room.visibility == RoomVisibility::private_;
    if (!watchWork && _workWatch) {
        disconnect(_workWatch);
        _workWatch = {};
    }
    if (watchWork && !_workWatch && _state) {
        // Loaded ahead, so the counts are ready when an administrator opens the room.
        _workWatch = listen(_state->read(roomWorkProvider(_roomId)), this, [](const TeamLoadState<RoomWork>&) {});
    }
    const std::optional<QString> team = now ? now->room.teamId : std::nullopt;
    if (_state && (!_nameWatch || team != _watchedTeam)) {
        // The name follows renames of the team.
        disconnect(_nameWatch);
        _watchedTeam = team;
        _nameWatch = listen(_state->read(workspaceNameProvider(team)), this,
                            [this](const std::optional<QString>&) { render(); });
    }
    if (!now) {
        if (_picker) {
            _picker->hide();
            _picker->deleteLater();
            _picker = nullptr;
        }
        return;
    }
    RoomVisibilityPicker::Config config;
    config.value = now->room.visibility;
    config.workspaceName = now->workspaceName;
    config.readOnly = !mayChange(*now);
    config.busy = _busy;
    if (now->room.parentRoomId)
        config.note = QStringLiteral("A thread follows the room it is in");
    config.errorText = _error;
    QPointer<RoomVisibilitySetting> self(this);
    config.onChanged = [self](RoomVisibility next) {
        if (self)
            spawn(self->change(next), "room visibility");
    };
    if (_picker) {
        _picker->setConfig(std::move(config));
    } else {
        _picker = new RoomVisibilityPicker(std::move(config), this);
        _column->addWidget(_picker);
    }
}

QCoro::Task<void> RoomVisibilitySetting::change(RoomVisibility next)
{
    namespace detail = room_visibility_setting_detail;
    const std::optional<Shown> now = shown();
    if (!now || !mayChange(*now) || _busy || now->room.visibility == next)
        co_return;
    const RoomVisibility old = now->room.visibility;
    const QString workspaceName = now->workspaceName;
    if (next == RoomVisibility::private_) {
        co_await apply(next, old, workspaceName, false, true);
        co_return;
    }
    QPointer<RoomVisibilitySetting> self(this);
    _busy = true;
    render();
    QPointer<RoomWorkNotifier> holder(&_state->read(roomWorkProvider(_roomId)));
    const RoomWork work = co_await detail::settledRoomWork(holder);
    if (!self)
        co_return;
    self->_busy = false;
    self->render();
    if (roomWorkCount(work).isEmpty()) {
        co_await self->apply(next, old, workspaceName, false, true);
        co_return;
    }
    co_await OpenEarlierWorkPanel::open(self, workspaceName, work, confirmStep(self, next, old, workspaceName));
}

std::function<QCoro::Task<bool>(bool)> RoomVisibilitySetting::confirmStep(QPointer<RoomVisibilitySetting> self,
                                                                          RoomVisibility next, RoomVisibility old,
                                                                          const QString& workspaceName)
{
    return [self, next, old, workspaceName](bool openEarlierWork) {
        if (!self)
            return room_visibility_setting_detail::refusedConfirm();
        // The panel stays open for another try, so the snack bar offers none.
        return self->apply(next, old, workspaceName, openEarlierWork, false);
    };
}

std::function<void()> RoomVisibilitySetting::retryStep(QPointer<RoomVisibilitySetting> self, RoomVisibility next,
                                                       RoomVisibility old, const QString& workspaceName,
                                                       bool openEarlierWork)
{
    return [self, next, old, workspaceName, openEarlierWork] {
        if (self)
            spawn(self->apply(next, old, workspaceName, openEarlierWork, true), "room visibility retry");
    };
}

QCoro::Task<bool> RoomVisibilitySetting::apply(RoomVisibility next, RoomVisibility old, QString workspaceName,
                                               bool openEarlierWork, bool offerRetry)
{
    namespace detail = room_visibility_setting_detail;
    if (!_state)
        co_return false;
    QPointer<RoomVisibilitySetting> self(this);
    QPointer<StateContainer> state = _state;
    const QString roomId = _roomId;
    QPointer<SnackBarHost> host(SnackBarHost::forWidget(this));
    const std::optional<QString> actingUser =
        state->contains(chatProvider) ? state->read(chatProvider).signedInUserId() : std::nullopt;
    _busy = true;
    _error.reset();
    render();
    std::exception_ptr failure;
    try {
        co_await detail::commandsOf(*state).setRoomVisibility(roomId, next, openEarlierWork);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->_busy = false;
        if (failure)
            self->_error = RoomInfoCalls::failureText(failure, detail::applyFallback());
        self->render();
    }
    if (failure) {
        if (host) {
            SnackBarRequest request;
            request.text = detail::snackFallback();
            if (offerRetry) {
                request.actionLabel = QStringLiteral("Retry");
                request.onAction = retryStep(self, next, old, workspaceName, openEarlierWork);
                request.durationMs = 0;
            }
            host->show(std::move(request));
        }
        co_return false;
    }
    if (host) {
        if (openEarlierWork && next == RoomVisibility::workspace) {
            host->show(SnackBarRequest{QStringLiteral("Opened to everyone at ") + workspaceName});
        } else {
            const QString message = next == RoomVisibility::workspace
                                        ? QStringLiteral("Work made here now opens to everyone at ") + workspaceName
                                        : QStringLiteral("Work made here now stays in this room");
            showUndoSnackBar(host, message, detail::undoVisibilityStep(state, roomId, old, actingUser));
        }
    }
    co_return true;
}

} // namespace tolvik
