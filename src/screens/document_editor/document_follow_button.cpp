#include "screens/document_editor/document_follow_button.h"

#include "models/linked_work_views/linked_work_view.h"
#include "providers/auth/signed_in_user.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/hydrate_room.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/documents/documents_state.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_following.h"
#include "providers/documents/document_actions.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/tasks/row/task_follow_button.h"
#include "widgets/ui/controls/row_action_buttons.h"

#include <QHBoxLayout>

namespace tolvik {

DocumentFollowButton::DocumentFollowButton(StateContainer& state, Document document, QWidget* parent)
    : QWidget(parent), _state(state), _document(std::move(document))
{
    setObjectName(QStringLiteral("document-follow-button"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _button = new TaskFollowButton(this);
    _button->toggle()->setObjectName(QStringLiteral("document-follow"));
    row->addWidget(_button);
    connect(_button, &TaskFollowButton::toggleRequested, this, [this](bool following) {
        spawn(toggle(following, roomId()), "follow or unfollow a document");
    });
    listen(_state.read(roomsNotifierProvider), this, [this](const RoomsState&) {
        watchSeat();
        refresh();
    });
    watchSeat();
    refresh();
}

void DocumentFollowButton::watchSeat()
{
    const std::optional<QString> room = roomId();
    if (room == _watchedRoom)
        return;
    QObject::disconnect(_seatWatch);
    _watchedRoom = room;
    if (room)
        _seatWatch = listen(_state.read(seatFollowingProvider(SeatFollowingKey{false, room})), this,
                            [this](const bool&) { refresh(); });
}

DocumentFollowButton::~DocumentFollowButton() = default;

bool DocumentFollowButton::isOwner() const
{
    const std::optional<QString> me = sessionUserId(_state);
    if (!me)
        return false;
    const QString owner = _document.userId && !_document.userId->isEmpty() ? *_document.userId : _document.createdBy;
    return owner == *me;
}

std::optional<QString> DocumentFollowButton::roomId() const
{
    QList<ChatRoom> rooms;
    for (const ChatRoom& room : _state.read(roomsNotifierProvider).state().chatRooms)
        rooms.append(room);
    const std::optional<ChatRoom> room = documentRoomOf(rooms, _document.id);
    return room ? std::optional<QString>(room->id) : std::nullopt;
}

bool DocumentFollowButton::storedFollowing() const
{
    const std::optional<QString> id = roomId();
    if (!id)
        return false;
    return _state.read(seatFollowingProvider(SeatFollowingKey{false, id})).state();
}

void DocumentFollowButton::refresh()
{
    const bool shown = _shown.value_or(storedFollowing());
    _button->setFollowState(shown, isOwner() ? kOwnerReason : QString(), _busy);
}

QString DocumentFollowButton::failureText(std::exception_ptr error, bool wasFollowing)
{
    return DocumentActions::followFailureText(error, wasFollowing);
}

void DocumentFollowButton::tell(const QString& text)
{
    if (SnackBarHost* host = SnackBarHost::forWidget(this)) {
        SnackBarRequest request;
        request.text = text;
        request.tone = SnackBarTone::failure;
        host->show(std::move(request));
    }
}

QCoro::Task<void> DocumentFollowButton::toggle(bool wasFollowing, std::optional<QString> knownRoom)
{
    if (_busy || isOwner())
        co_return;
    QPointer<DocumentFollowButton> self(this);
    QPointer<StateContainer> window(&_state);
    _busy = true;
    _shown = !wasFollowing;
    refresh();
    std::optional<QString> message;
    const QString id = _document.id;
    try {
        DocumentActions& actions = _state.read(documentActionsProvider);
        if (wasFollowing) {
            auto leaving = actions.unfollow(id);
            co_await std::move(leaving);
            if (window && knownRoom)
                window->read(chatProvider).actions().roomCommands().noteListSection({*knownRoom}, ChatListSection::updates);
        } else {
            auto following = actions.follow(id);
            std::optional<QString> room = co_await std::move(following);
            if (!room || room->isEmpty())
                room = knownRoom;
            if ((!room || room->isEmpty()) && window) {
                auto opening = window->read(documentActionsProvider).openDiscussionRoom(id);
                room = co_await std::move(opening);
            }
            std::optional<ChatRoom> loaded;
            if (room && !room->isEmpty() && window) {
                auto hydrating = hydrateRoom(*window, *room);
                loaded = co_await std::move(hydrating);
            }
            if (!loaded)
                message = kDiscussionFailed;
            else if (window)
                window->read(chatProvider).actions().roomCommands().noteListSection({loaded->id}, ChatListSection::inbox);
        }
    } catch (...) {
        message = failureText(std::current_exception(), wasFollowing);
    }
    if (!self)
        co_return;
    if (message)
        tell(*message);
    _busy = false;
    _shown.reset();
    refresh();
}

} // namespace tolvik
