#pragma once

#include "models/meeting_capture/speaking_span.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// Where a capture is on its way to the backend.
enum class CaptureStage { recording, pending, held, uploading };

QString captureStageName(CaptureStage stage);
// The stage of that name; pending for anything else (missing, unknown, not a text).
CaptureStage parseCaptureStage(const Json& value);

// One meeting recording in the capture outbox, until the backend has its audio and finished it.
// Immutable: changed through copyWith only.
struct PendingCapture
{
    QString recordingId;
    bool browser = false;
    QString captureKey;
    QString appName = QStringLiteral("Call");
    QString bundleId;
    QString kind = QStringLiteral("call"); // "call", "in_person" or "upload"
    std::optional<QString> title;
    QString micPath; // its folder is the recording's folder
    QString systemPath;
    Instant connectedAt;
    Instant endedAt;
    std::optional<QString> meetingUrl;
    QStringList people;
    QStringList windowText;
    QList<SpeakingSpan> speaking;
    CaptureStage stage = CaptureStage::pending;
    std::optional<QString> workspaceId;
    std::optional<QString> meetingId;
    std::optional<QString> guess;
    QStringList options;
    std::optional<Instant> heldSince;
    std::optional<Instant> remindedAt;
    std::optional<Instant> expiryNoticeAt;
    std::optional<QString> sessionId;
    std::optional<QString> captureId;
    std::optional<QString> roomId;
    int attempts = 0;
    std::optional<QString> lastError;
    std::optional<QString> problem;
    // The account the recording belongs to: only its sessions send or list it. Empty on entries
    // stored before captures carried it (they are claimed by the first account that drains).
    QString userId;

    // What copyWith may change; an absent value keeps the old one.
    struct Changes
    {
        std::optional<int> attempts;
        std::optional<QString> captureId;
        std::optional<Instant> endedAt;
        std::optional<Instant> expiryNoticeAt;
        std::optional<QString> guess;
        std::optional<Instant> heldSince;
        std::optional<QString> lastError;
        std::optional<QStringList> options;
        std::optional<QStringList> people;
        std::optional<QString> problem;
        std::optional<Instant> remindedAt;
        std::optional<QString> roomId;
        std::optional<QString> sessionId;
        std::optional<QList<SpeakingSpan>> speaking;
        std::optional<CaptureStage> stage;
        std::optional<QStringList> windowText;
        std::optional<QString> workspaceId;
        std::optional<QString> userId;
        bool clearMeeting = false; // drops meetingId
        bool clearSession = false; // drops sessionId, captureId and roomId, over any new values
    };
    PendingCapture copyWith(const Changes& changes) const;

    // Every key in the stored order, nulls included, "user_id" last.
    Json toJson() const;
    // None unless "recordingId", "captureKey" and "micPath" are non-empty texts, "systemPath" a text
    // and both times parse; everything else is read leniently.
    static std::optional<PendingCapture> fromJson(const Json& json);

    // The speaking spans as the capture protocol's entries: milliseconds from connectedAt, a span
    // begun before it from 0, one over by then left out.
    std::vector<Json> speakingEntries() const;

    bool operator==(const PendingCapture&) const = default;
};

} // namespace tolvik
