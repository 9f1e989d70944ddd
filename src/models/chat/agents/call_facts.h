#pragma once

#include "models/chat/messages/chat_enums.h"
#include "utils/time/instant.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

struct ChatMessage;
struct ChatRoom;

// The meeting part of a call row. The call history builds it too, with its own defaults.
struct MeetingFacts
{
    QString scheduledCallId;
    QString title; // "title", else the content before its first " - ", else "Meeting"
    std::optional<Instant> scheduledStart;
    std::optional<Instant> scheduledEndAt;
    QString meetingStatus = QStringLiteral("scheduled");
    QString organizerId; // the message's sender
    std::optional<QString> externalLink;
    std::optional<QString> service; // "google_meet", "teams", "zoom", "webex", "slack"

    bool operator==(const MeetingFacts&) const = default;
};

// What a call row's message says of its call, read from its call context (the metadata with
// "ai_context" laid over it). Also built directly from a call-history entry.
struct CallFacts
{
    std::optional<QString> sessionId;
    std::optional<QString> sessionPk; // the call-history row
    CallType callType = CallType::voice;
    QString callerId; // "caller_id", else the sender
    QStringList inviteeIds;
    QStringList joinedIds;
    std::optional<QString> status;
    bool settled = false;
    std::optional<qint64> durationSeconds;
    std::optional<QString> analysisStatus; // "running", "done", "no_speech", "no_audio", "dead"
    std::optional<QString> transcriptDocId;
    int unnamedSpeakers = 0; // transcript speakers still without a name
    QMap<QString, QString> speakerGuesses;
    std::optional<Instant> speakersDraftUntil;
    std::optional<MeetingFacts> meeting;
    QString source = QStringLiteral("livekit"); // "device": recorded on this computer
    std::optional<QString> captureApp;
    std::optional<QString> notesDocumentId;
    std::optional<QString> enhancedDocumentId;
    bool roomIsHome = false;

    // The session id and the session key, those present: every "is this the engine's call" test
    // asks this list.
    QStringList sessionIds() const;
    // A meeting recorded on this computer that goes on.
    bool recordingLive() const;

    bool operator==(const CallFacts&) const = default;
};

// Never fails: a malformed value reads as absent, empty, false or 0.
CallFacts callFactsOf(const ChatMessage& message);

// The state of a call card; the order is the card's table order.
enum class CallRowState {
    ringing,
    calling,
    callingOthers,
    live,
    joined,
    writingNotes,
    notesReady,
    ended,
    missed,
    declined,
    cancelled,
    upcoming,
    starting,
    notStarted,
    meetingCancelled,
};

// What the card learned from the call engine about the session while it runs.
struct CallLiveView
{
    QStringList peopleIds; // others first, the viewer last when in it
    std::optional<Instant> startedAt;
    QString status = QStringLiteral("ongoing");
};

// The first rule that applies, in a fixed order (meeting status, this device in the call, the live
// view, the schedule, the settled outcome, the ring). `stateKnown` is false only while a card
// with a session id has not yet learned whether the session ended.
CallRowState callRowState(const CallFacts& facts, bool inThisCall, const std::optional<CallLiveView>& live,
                          bool stateKnown, Instant now, const QString& viewerId);

// Speakers still to name while the naming is a draft, else 0.
int draftSpeakers(const CallFacts& facts, Instant now);

// A scheduled meeting's row that nobody started.
bool isNotStartedMeetingRow(const ChatMessage& message);

// Who a call card talks about.
struct CallPeople
{
    std::optional<QString> viewerId;
    std::optional<QString> callerName; // first name
    bool direct = false;
    std::optional<QString> otherName; // first name of the other person of a direct room
};

// The title line of a call card: the meeting's title; "Call from " and the caller for a missed
// call; "Call with " and the other person in a direct room; else "Call started by " and the caller
// ("you" for the viewer, "Someone" without a name).
QString callLineTitle(const CallFacts& facts, CallRowState state, const CallPeople& people);
// A call's length on a card: "45 sec", "12 min", "2 h", "1 h 5 min".
QString formatCallLength(qint64 seconds);
// A call's length in the history: "59s", "1m 0s", "125m 3s" (no hours).
QString formatCallDuration(qint64 seconds);

// The name, subtitle and missed flag of a call-history row.
struct CallHistoryLine
{
    QString name;
    std::optional<QString> subtitle;
    bool missed = false;

    bool operator==(const CallHistoryLine&) const = default;
};
CallHistoryLine callHistoryLine(const QString& callerId, const QString& callerName,
                                const std::optional<QString>& roomName, const std::optional<QString>& displayName,
                                const std::optional<QString>& roomType, const QString& status,
                                const QString& viewerId);

// "Google Meet", "Teams", "Zoom", "Webex", "Slack"; none for anything else (no case folding).
std::optional<QString> meetingServiceName(const std::optional<QString>& service);
// "Join Meet", "Join Teams", ... or "Join".
QString meetingJoinLabel(const std::optional<QString>& service);
// "Draft · 2 speakers not named yet".
QString speakersDraftLine(int count);
// Whether a call's thread still has the default title "Call".
bool callLineTitled(const ChatRoom& thread);

// The live device recording the conversation itself follows: call rows not
// deleted and still live, leaving out those not homed here that have a thread
// of their own; the latest by placement (placed, else moved, else created),
// the first on a tie.
std::optional<ChatMessage> liveRecordingHomedIn(const QList<ChatMessage>& rows,
                                                const std::function<bool(const QString& messageId)>& hasThread);

// The latest call row (not deleted) with a transcript, a session key and
// speakers still to name; the first on a tie.
std::optional<ChatMessage> callRowToName(const QList<ChatMessage>& rows);

} // namespace tolvik
