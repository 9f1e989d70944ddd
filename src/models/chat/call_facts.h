#pragma once

#include "models/chat/chat_message.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// The meeting part of a call row.
struct MeetingFacts
{
    QString scheduledCallId;
    QString meetingStatus = QStringLiteral("scheduled");
};

// What a call row's message says of its call, read from its call context
// (the metadata with "ai_context" laid over it). Only the facts read so far.
struct CallFacts
{
    std::optional<QString> sessionId;
    std::optional<QString> status;
    bool settled = false;
    std::optional<MeetingFacts> meeting;
    QString source = QStringLiteral("livekit"); // "device": recorded on this computer
    std::optional<QString> notesDocumentId;
    std::optional<QString> enhancedDocumentId;
    bool roomIsHome = false;

    // A meeting recorded on this computer that goes on.
    bool recordingLive() const;
};

CallFacts callFactsOf(const ChatMessage& message);

// The live device recording the conversation itself follows: call rows not
// deleted and still live, leaving out those not homed here that have a thread
// of their own; the latest by placement (placed, else moved, else created),
// the first on a tie.
std::optional<ChatMessage> liveRecordingHomedIn(const QList<ChatMessage>& rows,
                                                const std::function<bool(const QString& messageId)>& hasThread);

} // namespace tolvik
