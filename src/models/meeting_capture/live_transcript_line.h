#pragma once

#include "models/meeting_capture/capture_answers.h"
#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik {

// One line of a live meeting transcript: "[00:12:05] Speaker A: we agreed".
struct LiveTranscriptLine
{
    QString time;                 // between the leading brackets (digits and colons); empty without them
    QString speaker;              // trimmed; empty when the line names none
    QString words;                // the rest, line breaks kept
    std::optional<QString> voice; // the backend's voice id of the line

    bool operator==(const LiveTranscriptLine&) const = default;
};

// The line split into time, speaker and words (no voice). A speaker counts only when its colon is
// followed by white space; a line without the bracket prefix is kept whole as words.
LiveTranscriptLine parseLiveTranscriptLine(const QString& text);

// What a room's call message says about the live notes of one capture session ("ai_context").
struct LiveNotesContext
{
    QString sessionPk;
    std::optional<QString> notesDocumentId;
    std::optional<LiveListeningState> listening; // only when "live" is an object

    // From a "chat.message.updated" event's data: its "message", else "record", else the data
    // itself. None unless that payload's "ai_context" is an object whose "session_pk" is text.
    static std::optional<LiveNotesContext> fromRoomEvent(const Json& data);
};

} // namespace tolvik
