#pragma once

#include "models/calls/call_reads.h"
#include "models/user/suggested_person.h"

#include <qcoro/qcorotask.h>

#include "utils/json/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

// What a call's media measured, for the quality report; each only when measured.
struct CallQualityFigures
{
    std::optional<double> rttMs;
    std::optional<double> jitterMs;
    std::optional<double> packetLossPct;
    std::optional<double> screenShareFps;
    std::optional<int> screenShareHeight;
};

// The backend's call endpoints that are not intents: reads of one call, of the calls this
// account is joined to, of a room's live call, of rooms, of transcripts and captions, of the call
// history and of people heard in calls, and a few plain writes. Every request goes through
// BackendJsonClient (bearer, "/api/v1", pre-send retries only); failures are BackendApiException.
// Single-object reads give nothing for 404 and 403 (and for an id that cannot be a path segment);
// list reads drop malformed rows.
class CallBackendClient
{
public:
    static constexpr int kHistoryPageSize = 50;
    static constexpr qint64 kDeleteReceiveTimeoutMs = 60000;

    // Speaks with `tokens`: the credentials of the account that made it (a test's sign-in).
    explicit CallBackendClient(std::function<std::optional<QString>()> tokens);

    // GET "/calls/<id>": the session row ("status", "created_at", "ended_at", "chat_room_id", ...).
    [[nodiscard]] QCoro::Task<std::optional<Json>> call(QString sessionId) const;
    // GET "/calls/mine/joined": the calls this account is still joined to.
    [[nodiscard]] QCoro::Task<std::vector<Json>> joinedCalls() const;
    // GET "/calls/live?chat_ids=<room>": the room's entry when it is an object.
    [[nodiscard]] QCoro::Task<std::optional<Json>> liveCall(QString roomId) const;
    [[nodiscard]] QCoro::Task<std::optional<Json>> room(QString roomId) const;
    // POST "/chat/rooms/lookup" with the distinct non-empty ids; nothing is sent when none is left.
    [[nodiscard]] QCoro::Task<QHash<QString, Json>> lookupRooms(QStringList roomIds) const;
    // The captions of a live transcript; none when it is not live or missing.
    [[nodiscard]] QCoro::Task<std::optional<QList<CallCaption>>> liveCaptions(QString callId,
                                                                             std::optional<int> tail) const;
    [[nodiscard]] QCoro::Task<std::optional<CallTranscript>> transcript(QString callId, bool mergedOnly = false,
                                                                       std::optional<int> tail = std::nullopt) const;
    // A voice, when given, is sent instead of the speaker label.
    struct SpeakerRename
    {
        QString name;
        std::optional<QString> speaker;
        std::optional<QString> voice;
        std::optional<QString> userId;
        bool merge = false;
    };
    // The word the workspace learnt, when the reply names one.
    [[nodiscard]] QCoro::Task<std::optional<LearnedTranscriptWord>> renameSpeaker(QString callId,
                                                                                 SpeakerRename rename) const;
    // GET "/call_history/list", 50 a page, after `after` when given.
    [[nodiscard]] QCoro::Task<CallHistoryPage> history(CallLensKind kind = CallLensKind::all,
                                                      std::optional<CallHistoryCursor> after = std::nullopt) const;
    // DELETE "/calls/<id>" (60 s to answer): whether the room went with it.
    [[nodiscard]] QCoro::Task<bool> deleteMeetingForEveryone(QString callId) const;
    [[nodiscard]] QCoro::Task<void> restoreMeetingForMe(QString callId) const;
    // DELETE "/calls/<id>/self": whether the room is now hidden.
    [[nodiscard]] QCoro::Task<bool> removeMeetingForMe(QString callId) const;
    [[nodiscard]] QCoro::Task<QList<SuggestedPerson>> suggestedPeople(QString roomId) const;
    [[nodiscard]] QCoro::Task<void> dismissSuggestion(QString callId, QString userId) const;
    [[nodiscard]] QCoro::Task<Json> setMuted(QString callId, bool muted) const;
    // `networkQuality`: "excellent", "good", "poor", "lost" or "unknown" (none reads "unknown").
    [[nodiscard]] QCoro::Task<Json> reportQuality(QString callId, int connectionDrops, qint64 durationSeconds,
                                                 std::optional<CallQualityFigures> measured,
                                                 std::optional<QString> networkQuality) const;

    // The bodies as they are sent.
    static Json speakerRenameBody(const SpeakerRename& rename);
    static Json qualityReportBody(const QString& callId, int connectionDrops, qint64 durationSeconds,
                                  const std::optional<CallQualityFigures>& measured,
                                  const std::optional<QString>& networkQuality);

private:
    std::function<std::optional<QString>()> _tokens;
};

} // namespace tolvik
