#pragma once


#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

struct ChatMessage;

// The meeting part of a call row.
struct MeetingFacts
{
    QString scheduledCallId;
    QString title; // "title", else the content before its first " - ", else "Meeting"
    QString meetingStatus = QStringLiteral("scheduled");
};

// What a call row's message says of its call, read from its call context
// (the metadata with "ai_context" laid over it). Only the facts read so far.
struct CallFacts
{
    std::optional<QString> sessionId;
    std::optional<QString> status;
    QString callerId; // "caller_id", else the sender
    std::optional<qint64> durationSeconds;
    bool settled = false;
    std::optional<MeetingFacts> meeting;
    QString source = QStringLiteral("livekit"); // "device": recorded on this computer
    std::optional<QString> notesDocumentId;
    std::optional<QString> enhancedDocumentId;
    bool roomIsHome = false;
    std::optional<QString> sessionPk;       // the call-history row
    std::optional<QString> transcriptDocId;
    int unnamedSpeakers = 0;                 // transcript speakers still without a name

    // A meeting recorded on this computer that goes on.
    bool recordingLive() const;
};

CallFacts callFactsOf(const ChatMessage& message);

// Who a call card talks about.
struct CallPeople
{
    std::optional<QString> viewerId;
    std::optional<QString> callerName; // first name
    bool direct = false;
    std::optional<QString> otherName; // first name of the other person of a direct room
};

// The title line of a call card: the meeting's title; "Call from " and the
// caller for a missed call; "Call with " and the other person in a direct
// room; else "Call started by " and the caller ("you" for the viewer).
QString callLineTitle(const CallFacts& facts, bool missed, const CallPeople& people);
// A call's length on a card: "45 sec", "12 min", "2 h", "1 h 5 min".
QString formatCallLength(qint64 seconds);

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
