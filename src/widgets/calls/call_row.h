#pragma once

#include "models/calls/call_session_snapshot.h"
#include "models/chat/agents/call_facts.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/time/instant.h"
#include "widgets/calls/meeting_row_summary.h"

#include <QList>
#include <QWidget>

#include <optional>

namespace tolvik {

class EntityHoverPreview;
class MessageReactionChips;
class ThreadRow;
struct ThreadRowInputs;

// The one control a call card offers.
enum class CallRowActionKind { none, notepad, answer, join, start, backToCall, nameThem, transcript, callBack, joinExternal };

struct CallRowControl
{
    CallRowActionKind kind = CallRowActionKind::none;
    QString label;
    QString secondLabel; // "Decline" beside a ring's "Join"
    bool primary = true;  // else outline
    bool link = false;    // a thread-row link, not a button
    bool busy = false;    // its action runs: a busy mark, disabled
    bool operator==(const CallRowControl&) const = default;
};

// What the choice of the control reads besides the card's state and facts.
struct CallRowChoice
{
    bool ringsHere = false;     // this device presents this call's ring
    bool holdsThisCall = false; // the minimised call is this call
    bool busyInCall = false;    // a call of this app runs or is minimised
    bool groupRule = false;
    bool captureAvailable = false; // meeting capture can name speakers
    bool answering = false;
    bool joining = false;
    bool callingBack = false;
    std::optional<QString> sharedMeetingLink; // the shared meeting's, when the facts have none
    std::optional<QString> sharedMeetingService;
    // The actions the host carries out; a control whose action it does not offer is not shown.
    QList<CallRowActionKind> offered{CallRowActionKind::notepad,    CallRowActionKind::answer,    CallRowActionKind::join,
                                     CallRowActionKind::start,      CallRowActionKind::backToCall, CallRowActionKind::nameThem,
                                     CallRowActionKind::transcript, CallRowActionKind::callBack,  CallRowActionKind::joinExternal};
};

struct CallRowInputs
{
    ChatMessage message;
    std::optional<ChatRoom> room;
    QList<ChatParticipant> participants;
    std::optional<QString> viewerId;
    // What the card learned of its session; none: the message alone tells.
    std::optional<CallRowLive> live;
    bool inThisCall = false; // this device holds the card's call
    CallRowChoice choice;    // what the control's choice reads of this device
    Instant now;
    bool opens = false; // a tap asks to open the call: row() emits openRequested
    int sharedMeetingBouncedInvites = 0; // the shared meeting's bounced invites
    double viewportWidth = 1024;
};

// The card's control for its inputs.
CallRowControl callRowControl(const CallRowInputs& inputs, const CallRowChoice& choice);
// Whom "Call back" calls: in a direct room the other person (else the caller); else, for the
// caller, the invitees; else the caller. Never the viewer.
QStringList callRowCallBackTargets(const CallRowInputs& inputs);

// The scheduled meeting whose details the card opens ("Open meeting"); empty for any other card.
QString callRowMeetingDetailsId(const CallRowInputs& inputs);

// The summary a scheduled meeting's card previews: its title, time range, service (only with a
// link) and, for the organizer only, the bounced invites; none without a scheduled start.
std::optional<MeetingRowSummaryInputs> callRowMeetingSummaryOf(const CallRowInputs& inputs);

// The state a card shows for its inputs.
CallRowState callRowStateOf(const CallRowInputs& inputs);

// What the card of a call message shows as a thread-style row: its kind, title line, ring, chip
// and status line (the state's word or length first, then the faces' names).
ThreadRowInputs callRowThreadInputs(const CallRowInputs& inputs);

// The room a call of this card goes to: the card's room, else the message's room, else none
// (the caller then uses the placeholder room that is never stored). The call history asks the
// same for its rows.
std::optional<QString> callRoomOf(const std::optional<ChatRoom>& room, const ChatMessage& message);

// The room a call lives in when neither the card nor the backend gives one: a private group of
// the call's people (the invitees and those who joined) that lives only for this call and is
// never stored; its id is the message's room id, else "call_" and the session id.
ChatRoom callPlaceholderRoom(const ChatMessage& message, const QString& sessionId, const QString& viewerId, Instant now);

// The call card of a call message in a conversation.
class CallRow : public QWidget
{
    Q_OBJECT

public:
    explicit CallRow(CallRowInputs inputs, QWidget* parent = nullptr);

    ThreadRow* row() const { return _row; }
    // The message's reactions under the row; none without reactions.
    MessageReactionChips* reactions() const { return _reactions; }
    // A scheduled meeting's summary shown while the pointer rests on the row; else none.
    EntityHoverPreview* meetingPreview() const { return _preview; }
    const CallRowInputs& inputs() const { return _inputs; }
    CallRowState shownState() const { return _shown; }
    const CallRowControl& control() const { return _control; }

    // A scheduled meeting's summary in a panel over the window (a touch or pen long press on the
    // row); nothing for any other card.
    void showMeetingSummary();

    // Draws the card again for new inputs (the live state moved, a second passed).
    void setInputs(CallRowInputs inputs);

Q_SIGNALS:
    // The control was pressed ("Decline" beside a ring's "Join" asks `declineRequested`).
    void actionRequested(tolvik::CallRowActionKind kind);
    void declineRequested();
    // A scheduled meeting's card was clicked: its details are asked for.
    void meetingDetailsRequested(const QString& scheduledCallId);
    // A reaction chip was tapped: the viewer's reaction with that emoji goes on or off.
    void reactionToggled(const tolvik::ChatMessage& message, const QString& emoji);
    // Each build, with the state it shows (the live state's timers follow it).
    void built(tolvik::CallRowState shown);

private:
    void build();
    void buildReactions();
    ThreadRowInputs drawnLook() const;

    CallRowInputs _inputs;
    ThreadRow* _row = nullptr;
    MessageReactionChips* _reactions = nullptr;
    EntityHoverPreview* _preview = nullptr;
    CallRowState _shown = CallRowState::ended;
    CallRowControl _control;
    QString _meetingId; // whose details the drawn row's link opens
};

} // namespace tolvik
