#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace tolvik {

// What the backend answers to starting a capture or moving it to another workspace.
struct CaptureStartAnswer
{
    bool decided = false; // the backend knows where the notes go and opened (or joined) a session
    std::optional<QString> workspaceId;
    std::optional<QString> guess;
    QStringList options;
    std::optional<QString> sessionId;
    std::optional<QString> captureId;
    std::optional<QString> roomId;
    std::optional<QString> threadId;
    std::optional<QString> meetingId;
    std::optional<QString> notesDocumentId;
    bool joined = false; // attached to a session another participant already records
    std::optional<QString> recordingBy;

    // A body that is not an object reads as an empty one; a text key holding anything but a text
    // or null, or "options" neither a list nor null, throws RecordFormatError.
    static CaptureStartAnswer fromJson(const Json& body);

    bool operator==(const CaptureStartAnswer&) const = default;
};

// One signed address a track's file is put to.
struct CaptureUpload
{
    QString track; // "mic", "system" or "file"
    QString url;

    // The entries of "upload" whose "track" and "url" are both texts.
    static QList<CaptureUpload> listFromJson(const Json& body);

    bool operator==(const CaptureUpload&) const = default;
};

// The assistant's listening in a call.
struct LiveListeningState
{
    bool paused = false;
    bool off = false;
    bool unavailable = false;
    std::optional<QString> pausedBy;
    std::optional<Instant> since;

    bool isListening() const { return !paused && !off && !unavailable; }

    // From {"state", "paused_by", "since"}; anything but an object reads as listening on.
    static LiveListeningState fromJson(const Json& live);

    bool operator==(const LiveListeningState&) const = default;
};

size_t qHash(const LiveListeningState& state, size_t seed = 0);

} // namespace tolvik
