#pragma once

#include "models/meeting_capture/capture_answers.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tolvik {

// What starting a capture names besides its key and kind.
struct CaptureStartRequest
{
    std::optional<QString> appName; // the "app" object goes out only with a name
    bool browser = false;
    std::optional<QString> bundleId; // an empty one is not sent
    QString captureKey;              // a dry run makes a fresh one when empty
    QString kind;                    // "call", "in_person" or "upload"
    std::optional<QString> meetingId;
    std::optional<QString> meetingLink;
    std::optional<Instant> startedAt;
    bool dryRun = false;
    QStringList people;
    std::optional<QString> roomId;
    std::optional<QString> title;
    std::optional<QString> workspaceId;
};

// The client of the meeting capture endpoints: starting (or previewing) a capture, reporting who
// was seen and who spoke, moving it, its signed upload addresses, finishing and stopping it, the
// assistant's listening in a call and the known meeting apps. Shapes and trims what it sends and
// keeps nothing between calls. Refusals arrive as the client's BackendApiException; a wrongly
// typed text key of an answer throws RecordFormatError.
class MeetingCaptureApi
{
public:
    static constexpr qint64 kReceiveTimeoutMs = 60000;
    static constexpr qint64 kMaxSpeakingMs = 172'800'000; // 48 hours
    static constexpr int kSpeakingChunk = 1000;
    static constexpr int kMaxSpeaking = 5000;
    static constexpr int kMaxPeople = 100;
    static constexpr int kMaxWindowTexts = 300;
    static constexpr int kMaxNameCodePoints = 200;
    static constexpr int kMaxWindowTextCodePoints = 100;

    explicit MeetingCaptureApi(AccessTokenSource tokens);
    explicit MeetingCaptureApi(BackendJsonClient client) : _client(std::move(client)) {}

    const BackendJsonClient& client() const { return _client; }

    [[nodiscard]] QCoro::Task<CaptureStartAnswer> start(CaptureStartRequest request) const;
    // Speaking entries in chunks of kSpeakingChunk, each awaited; people and window text ride on the
    // first. Nothing is sent when all three clean down to nothing.
    [[nodiscard]] QCoro::Task<void> update(QStringList people, QString sessionId, std::vector<Json> speaking,
                                           QStringList windowText) const;
    [[nodiscard]] QCoro::Task<CaptureStartAnswer> changeWorkspace(QString sessionId, QString workspaceId) const;
    [[nodiscard]] QCoro::Task<QList<CaptureUpload>> uploadUrls(QString captureId, QString sessionId) const;
    // Whether the session ended with this finish.
    [[nodiscard]] QCoro::Task<bool> finish(QString captureId, QString sessionId, QStringList tracks,
                                           QStringList people = {}, std::vector<Json> speaking = {},
                                           QStringList windowText = {}) const;
    [[nodiscard]] QCoro::Task<void> stop(QString sessionId) const;
    [[nodiscard]] QCoro::Task<LiveListeningState> setListening(bool on, QString callId) const;
    // The decoded answer as it came.
    [[nodiscard]] QCoro::Task<Json> callServices() const;

    // The cleaning rules, kept apart for the queue and tests.
    static Json cleanPeople(const QStringList& people);
    static Json cleanWindowText(const QStringList& texts);
    static Json cleanSpeaking(const std::vector<Json>& speaking);
    // The start body in its key order, only the keys whose value is present.
    static Json startBody(const CaptureStartRequest& request);

private:
    static QString sessionPath(const QString& sessionId, const char* tail);

    BackendJsonClient _client;
};

} // namespace tolvik
