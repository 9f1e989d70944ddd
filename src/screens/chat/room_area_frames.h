#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QStackedLayout;
class QWidget;

namespace tolvik {

class ChatDetailScreen;
class LiveMeetingFrame;
class StateContainer;

// What stands in for or around the room screen's transcript: a new chat's draft header, body and
// status line, the live meeting page that frames the room on narrow windows, and the messages of a
// room kept on screen after its selection went. It lives as long as its screen.
class RoomAreaFrames : public QObject
{
public:
    // What of its screen the frames work in: besides its public face (size, composer, shown room,
    // header and unread jumps), its window's state, the room's column, the transcript's stack and
    // two of its doings.
    struct Screen
    {
        ChatDetailScreen& screen;
        StateContainer& state;
        QWidget* body = nullptr;        // the room's column, on the screen's canvas
        QStackedLayout* area = nullptr; // the transcript and what stands in for it
        std::function<void()> redrawLater;
        // A pending thread's source message, drawn above its rows until the thread exists.
        std::function<std::optional<ChatMessage>(const ChatRoom& room)> heldAnchorOf;
    };

    explicit RoomAreaFrames(Screen screen);

    // The live meeting page around the room on narrow windows (chat_detail_meeting.cpp).
    LiveMeetingFrame* liveMeetingFrame() const;
    // A new chat's draft body, while one is placed.
    QWidget* draftBody() const;

    // A room kept on screen without its selection (chat_detail_kept.cpp): its
    // messages no longer come with the selection, so they are read from the
    // room's cached list, filled from the chat cache once when empty.
    struct KeptRoomMessages
    {
        QList<ChatMessage> transcript;
        bool settled = false; // nothing more to come from the chat cache
    };
    // A new-chat draft's own header, body and status line (chat_detail_draft.cpp).
    void placeDraftPieces(const ChatRoom& room);
    // The draft's body in place of an empty transcript; false when the room is no draft.
    bool showDraftBody(const ChatRoom& room);
    // The recording row of the shown room or thread: opens its notepad beside
    // wide rooms once, frames the chat on narrow windows.
    void refreshRecordingRow(const ChatRoom& room, const QList<ChatMessage>& transcript, bool selectedPresent);
    void frameLiveMeeting(const QString& roomId, const std::optional<ChatMessage>& row,
                          const QList<ChatMessage>& roomRows);
    // A resize across the sheet width frames or unframes the room.
    void liveMeetingResized();
    KeptRoomMessages keptRoomMessages(const ChatRoom& room);
    void stopKeptRoomWatch();

private:
    QPointer<QWidget> _draftHeader;
    QPointer<QWidget> _draftBody;
    QPointer<QWidget> _draftStatus;
    QString _draftPiecesFor;
    QPointer<LiveMeetingFrame> _meetingFrame;
    std::optional<bool> _meetingNarrow;
    QString _keptRoomId;
    QMetaObject::Connection _keptWatch;
    bool _keptHydrating = false;
    bool _keptHydrated = false;

    Screen _s;
};

} // namespace tolvik
