#include "screens/chat/room_drop_area.h"

#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_area_frames.h"

#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/room_composer.h"
#include "utils/async/spawn.h"
#include "widgets/chat/room_chrome/chat_drop_overlay.h"
#include "widgets/chat/composer/composer_attachment_dialogs.h"
#include "screens/chat/composer/message_input.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QResizeEvent>

namespace tolvik {

namespace {

QStringList chatDetailDraggedFiles(const QMimeData* data)
{
    return data ? ComposerDropTarget::localPaths(data->urls()) : QStringList();
}

} // namespace

RoomDropArea::RoomDropArea(ChatDetailScreen& screen, StateContainer& state) : _screen(screen), _state(state)
{
}

void RoomDropArea::buildDropOverlay()
{
    _dropOverlay = new ChatDropOverlay(&_screen);
    placeDropOverlay();
    _screen.setAcceptDrops(true);
}

void RoomDropArea::placeDropOverlay()
{
    if (_dropOverlay)
        _dropOverlay->setGeometry(0, ChatDropOverlay::kTopOffset, _screen.width(),
                                  std::max(0, _screen.height() - ChatDropOverlay::kTopOffset));
}

void ChatDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _dropArea->placeDropOverlay();
    _frames->liveMeetingResized();
}

void ChatDetailScreen::dragEnterEvent(QDragEnterEvent* event)
{
    // Only local files, and only where the room takes them.
    if (!_shown || !_composer->inputState()->filesOffered() || chatDetailDraggedFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    _dropArea->dropOverlay()->setDragging(true);
}

void ChatDetailScreen::dragMoveEvent(QDragMoveEvent* event)
{
    if (_dropArea->dropOverlay()->isDragging())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ChatDetailScreen::dragLeaveEvent(QDragLeaveEvent* event)
{
    _dropArea->dropOverlay()->setDragging(false);
    event->accept();
}

void ChatDetailScreen::dropEvent(QDropEvent* event)
{
    _dropArea->dropOverlay()->setDragging(false);
    const QStringList paths = chatDetailDraggedFiles(event->mimeData());
    if (!_shown || paths.isEmpty() || !_composer->inputState()->filesOffered()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    spawn(_composer->inputState()->uploads().handleDroppedFiles(paths), "room drop");
}

std::optional<RoomMirror> RoomDropArea::listedMirrorOf(const ChatRoomList& rooms) const
{
    const std::optional<QString> shownId = _screen.currentRoomId();
    if (!shownId)
        return std::nullopt;
    // Looked up, not walked: this runs on every change to any room.
    if (const ChatRoom* room = rooms.find(*shownId))
        return room->mirror;
    return std::nullopt;
}

void RoomDropArea::refreshMirrorNotice(const ChatRoom& room)
{
    const std::optional<QString> notice =
        _mirrorNotice.noticeIn(_state, room, listedMirrorOf(_state.read(allRoomsProvider).state()));
    if (notice == _mirrorNoticeShown)
        return;
    _mirrorNoticeShown = notice;
    _screen.composer()->input()->setNotice(notice);
}

} // namespace tolvik
