#pragma once

#include "models/chat/messages/chat_enums.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/meetings/scheduled_call.h"
#include "services/calls/supabase_call_service.h"
#include "utils/json/json_fwd.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tolvik {

class CallSurfaces;
class StateContainer;
struct ChatMessage;
struct ChatRoom;
enum class CallOverlayState;

// What the room's calls and meetings reach outside the window's state. Every
// empty member is the process's own (the chat, call and meetings services,
// the installed call surfaces, the realtime gateway's open count).
struct RoomCallPorts
{
    std::function<QCoro::Task<QList<ChatParticipant>>(QString roomId)> fetchParticipants;
    std::function<QCoro::Task<std::optional<GroupCallJoin>>(QString roomId)> resolveGroupCall;
    std::function<void(QString callId, CallType type, QString roomId, QStringList calleeIds)> fireSessionCreation;
    // False when the call is already over: the room then places a new one.
    std::function<QCoro::Task<bool>(QString sessionId)> joinCallSession;
    std::function<CallSurfaces*()> surfaces;
    std::function<QCoro::Task<QList<ScheduledCall>>(QString roomId)> roomMeetings;
    std::function<int()> gatewayOpenCount;
    // Told each time a call session comes to be live, or none is any more, on this device; the
    // remover stops it.
    std::function<std::function<void()>(std::function<void()>)> followCallSessions;
    // Meeting events of the inbox; the remover stops them.
    std::function<std::function<void()>(std::function<void(const Json& data)>)> subscribeMeetingEvents;
};

// The room screen's calls: one road for every call placed from the room (the
// header, call-back rows, requests of other features), joining the room's
// live group call instead of ringing again, every refusal written to the call
// trace under "place"; the call flags reset when the call surface closes, and
// the header told whenever the surface or this device's call sessions change; and
// the room's upcoming meetings for the header, loaded once per room and
// realtime connection and thinned as meetings end.
class RoomCalls : public QObject
{
    Q_OBJECT

public:
    static inline const QString kTraceFeature = QStringLiteral("place");

    // `isShown` tells whether the owning screen still shows (false after it went).
    RoomCalls(StateContainer& state, RoomCallPorts ports, QObject* parent);
    ~RoomCalls() override;

    // A call is starting here, a call session is live on this device, or a call surface is up.
    bool callInProgress() const;
    bool isStartingCall() const { return _starting; }
    std::optional<QString> presentedSessionId() const { return _presentedSessionId; }

    // The header's call button and a call row's call back.
    void initiateOutgoingCall(CallType type);
    [[nodiscard]] QCoro::Task<void> placeCall(CallType type);
    // Takes the outgoing call request once its room is the selected room.
    void placeRequestedCall();
    void handleCallOverlayChanged(CallOverlayState state);

    // Meetings of the room the header shows: those already read show at once. A
    // switch that is not `readNow` leaves the read to refreshMeetings, so the
    // room's first frame does not wait on building a request.
    void switchMeetingsRoom(const QString& roomId, bool readNow = true);
    // Reads the shown room's meetings unless they were read since the gateway last connected.
    void refreshMeetings();
    [[nodiscard]] QCoro::Task<void> loadMeetingsForRoom(QString roomId);
    void onMeetingEvent(const Json& data);
    std::optional<QString> meetingsRoom() const { return _meetingsRoom; }
    const std::optional<QList<ScheduledCall>>& meetingsForCurrentChat() const { return _meetingsForCurrentChat; }
    QList<ScheduledCall> meetingsOf(const QString& roomId) const { return _meetingsByRoom.value(roomId); }
    bool hideTimerActive() const { return _hideTimer.isActive(); }

    // The live recording row of a room (kept after the recording stops while
    // the row is in `messages`), or of a thread (its source row).
    std::optional<ChatMessage> liveRecordingHome(const QList<ChatMessage>& messages);
    std::optional<ChatMessage> threadRecordingRow(const ChatRoom& thread, const QList<ChatMessage>& messages,
                                                  const std::optional<ChatMessage>& heldAnchor);
    // Opens the live recording's notepad beside the room by itself, once per row.
    void autoOpenNotepad(const ChatRoom& room, const std::optional<ChatMessage>& row, bool windowUsesSheets);

Q_SIGNALS:
    // The flags or the meetings the header shows changed.
    void changed();

private:
    // False when the call had ended and nothing was shown.
    [[nodiscard]] QCoro::Task<bool> joinExistingCall(GroupCallJoin join);
    void trace(const QString& message, const QString& callId, const Json& fields) const;
    QList<ChatParticipant> cachedMembers(const QString& roomId) const;
    std::optional<QString> signedInUserId() const;
    CallSurfaces* surfaces() const;
    void setMeetingsForCurrentChat(std::optional<QList<ScheduledCall>> meetings);
    void scheduleMeetingsHideTimer();

    StateContainer& _state;
    RoomCallPorts _ports;
    bool _starting = false;
    bool _loading = false;
    std::optional<QString> _presentedSessionId;
    std::optional<CallOverlayState> _lastOverlay;
    std::function<void()> _stopOverlay;
    std::function<void()> _stopSessions;
    std::function<void()> _stopMeetingEvents;

    std::optional<QString> _meetingsRoom;
    QHash<QString, QList<ScheduledCall>> _meetingsByRoom;
    QHash<QString, int> _loadedUnder;
    std::optional<QList<ScheduledCall>> _meetingsForCurrentChat;
    TimerHandle _hideTimer;

    std::optional<ChatMessage> recordingHome(const QList<ChatMessage>& messages) const;
    QSet<QString> _autoOpenedNotepads;
    std::optional<std::pair<QString, QString>> _liveRecording; // room id, message id
    std::optional<QString> _threadRecording;
};

} // namespace tolvik
