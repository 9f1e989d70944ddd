// The room screen's live meetings: the recording row of the room or thread,
// its notepad opened beside the room once, and the meeting page around the
// chat on narrow windows.
#include "screens/chat/room_area_frames.h"

#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_header_area.h"

#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/state/state_container.h"
#include "providers/chat/rooms/room_calls.h"
#include "providers/meetings/meeting_capture_api_provider.h"
#include "screens/chat/room_unread_jumps.h"
#include "screens/chat/room_side_slot.h"
#include "screens/chat/views/room/live_meeting_frame.h"
#include "widgets/panels/adaptive_layout.h"

#include <QLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

LiveMeetingFrame* RoomAreaFrames::liveMeetingFrame() const
{
    return _meetingFrame.data();
}

RoomAreaFrames::RoomAreaFrames(Screen screen) : _s(std::move(screen))
{
}

void RoomAreaFrames::refreshRecordingRow(const ChatRoom& room, const QList<ChatMessage>& transcript,
                                           bool selectedPresent)
{
    // The transcript is the room's as a rule: then it is shared, not copied row by row at each change.
    const bool allInRoom = std::all_of(transcript.cbegin(), transcript.cend(),
                                       [&room](const ChatMessage& message) { return message.roomId == room.id; });
    QList<ChatMessage> roomRows;
    if (allInRoom) {
        roomRows = transcript;
    } else {
        for (const ChatMessage& message : transcript) {
            if (message.roomId == room.id)
                roomRows.append(message);
        }
    }
    std::optional<ChatMessage> row;
    if (_s.screen.headerArea().roomCalls() && selectedPresent && !room.parentRoomId) {
        QList<ChatMessage> callRows;
        for (const ChatMessage& message : std::as_const(roomRows)) {
            if (message.messageType == MessageType::call)
                callRows.append(message);
        }
        row = _s.screen.headerArea().roomCalls()->liveRecordingHome(callRows);
        _s.screen.headerArea().roomCalls()->autoOpenNotepad(room, row, usesSheet(&_s.screen));
    } else if (_s.screen.headerArea().roomCalls() && room.parentRoomId) {
        row = _s.screen.headerArea().roomCalls()->threadRecordingRow(room, roomRows, _s.heldAnchorOf(room));
    }
    frameLiveMeeting(room.id, row, roomRows);
}

void RoomAreaFrames::frameLiveMeeting(const QString& roomId, const std::optional<ChatMessage>& row,
                                        const QList<ChatMessage>& roomRows)
{
    const bool narrow = usesSheet(&_s.screen);
    _meetingNarrow = narrow;
    const bool wanted = row && narrow;
    if (wanted && _meetingFrame && _meetingFrame->row().id == row->id) {
        _meetingFrame->setRow(*row);
        _meetingFrame->setMessages(roomRows, _s.state.read(chatViewerIdProvider).state());
        return;
    }
    if (_meetingFrame) {
        // The chat goes back where the frame stood.
        LiveMeetingFrame* frame = _meetingFrame.data();
        QWidget* canvas = frame->parentWidget();
        // The header goes back to its place in the room, under the calling banner.
        if (QWidget* header = frame->takeHeader()) {
            header->setParent(_s.body);
            static_cast<QVBoxLayout*>(_s.body->layout())->insertWidget(1, header);
            header->show();
        }
        frame->takeChat();
        _s.body->setParent(canvas);
        delete canvas->layout()->replaceWidget(frame, _s.body);
        _s.body->setVisible(_s.screen.shownRoom().has_value());
        delete frame;
    }
    if (!wanted)
        return;
    QWidget* canvas = _s.body->parentWidget();
    if (!canvas || !canvas->layout())
        return;

    LiveMeetingFrame::NotepadBuilder notepad;
    // The frame made below: the notepad's transcript link toggles its transcript.
    auto framed = std::make_shared<QPointer<LiveMeetingFrame>>();
    const std::shared_ptr<const RoomSideViews> views = _s.state.read(roomSideViewsProvider).state();
    StateContainer* state = &_s.state;
    if (views && views->meetingNotepad) {
        notepad = [views, state, roomId, framed](const ChatMessage& recording, QWidget* parent) -> QWidget* {
            std::function<void()> onTranscript;
            if (views->offersMeetingTranscript && views->offersMeetingTranscript(*state, recording)) {
                onTranscript = [framed] {
                    if (*framed)
                        (*framed)->toggleTranscript();
                };
            }
            QWidget* view = views->meetingNotepad(*state, MeetingNotepadEntry{roomId, recording}, std::move(onTranscript));
            if (view)
                view->setParent(parent);
            return view;
        };
    } else if (views && views->notepad) {
        notepad = [views, state, roomId](const ChatMessage& recording, QWidget* parent) -> QWidget* {
            QWidget* view = views->notepad(*state, MeetingNotepadEntry{roomId, recording});
            if (view)
                view->setParent(parent);
            return view;
        };
    }
    QPointer<ChatDetailScreen> self(&_s.screen);
    auto* frame = new LiveMeetingFrame(*row, std::move(notepad), [self](qint64 count) {
        if (self)
            self->unreadJumps().showUnreadSince(count);
    }, canvas);
    delete canvas->layout()->replaceWidget(_s.body, frame);
    *framed = frame;
    if (views && views->meetingTranscript && views->offersMeetingTranscript) {
        frame->setTranscript(
            [views, state, roomId](const ChatMessage& recording, std::function<void()> onClose, QWidget* parent) -> QWidget* {
                QWidget* view = views->meetingTranscript(*state, MeetingNotepadEntry{roomId, recording}, std::move(onClose), parent);
                if (view)
                    view->setParent(parent);
                return view;
            },
            [views, state](const ChatMessage& recording) { return views->offersMeetingTranscript(*state, recording); });
    }
    frame->setStopAction([state = QPointer<StateContainer>(&_s.state)](QString sessionPk) -> QCoro::Task<bool> {
        if (!state)
            co_return false;
        // The account's client as it is at the press; it keeps itself alive through the call.
        const std::shared_ptr<const MeetingCaptureApi> api = state->read(meetingCaptureApiProvider).state();
        if (!api)
            co_return false;
        co_await api->stop(std::move(sessionPk));
        co_return true;
    });
    // The room's header stays above the notepad and the transcript too: its back button and name.
    QVBoxLayout* headerHome = _s.screen.headerArea().headerHome();
    if (QWidget* header = headerHome ? headerHome->parentWidget() : nullptr) {
        _s.body->layout()->removeWidget(header);
        frame->setHeader(header);
    }
    frame->setChat(_s.body);
    frame->setMessages(roomRows, _s.state.read(chatViewerIdProvider).state());
    frame->show();
    _meetingFrame = frame;
}

void RoomAreaFrames::liveMeetingResized()
{
    // Only a crossing of the sheet width changes the framing.
    if (_meetingNarrow && *_meetingNarrow != usesSheet(&_s.screen))
        _s.redrawLater();
}

} // namespace tolvik
