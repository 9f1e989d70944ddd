#include "screens/chat/chat_detail_screen.h"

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

void ChatDetailScreen::buildDropOverlay()
{
    _dropOverlay = new ChatDropOverlay(this);
    placeDropOverlay();
    setAcceptDrops(true);
}

void ChatDetailScreen::placeDropOverlay()
{
    if (_dropOverlay)
        _dropOverlay->setGeometry(0, ChatDropOverlay::kTopOffset, width(),
                                  std::max(0, height() - ChatDropOverlay::kTopOffset));
}

void ChatDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeDropOverlay();
    liveMeetingResized();
}

void ChatDetailScreen::dragEnterEvent(QDragEnterEvent* event)
{
    // Only local files, and only where the room takes them.
    if (!_shown || !_composer->inputState()->filesOffered() || chatDetailDraggedFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    _dropOverlay->setDragging(true);
}

void ChatDetailScreen::dragMoveEvent(QDragMoveEvent* event)
{
    if (_dropOverlay->isDragging())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ChatDetailScreen::dragLeaveEvent(QDragLeaveEvent* event)
{
    _dropOverlay->setDragging(false);
    event->accept();
}

void ChatDetailScreen::dropEvent(QDropEvent* event)
{
    _dropOverlay->setDragging(false);
    const QStringList paths = chatDetailDraggedFiles(event->mimeData());
    if (!_shown || paths.isEmpty() || !_composer->inputState()->filesOffered()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    spawn(_composer->inputState()->uploads().handleDroppedFiles(paths), "room drop");
}

std::optional<RoomMirror> ChatDetailScreen::listedMirrorOf(const QList<ChatRoom>& rooms) const
{
    if (!_currentRoomId)
        return std::nullopt;
    for (const ChatRoom& room : rooms) {
        if (room.id == *_currentRoomId)
            return room.mirror;
    }
    return std::nullopt;
}

void ChatDetailScreen::refreshMirrorNotice(const ChatRoom& room)
{
    const std::optional<QString> notice =
        _mirrorNotice.noticeIn(_state, room, listedMirrorOf(_state.read(allRoomsProvider).state()));
    if (notice == _mirrorNoticeShown)
        return;
    _mirrorNoticeShown = notice;
    _composer->input()->setNotice(notice);
}

} // namespace tolvik
