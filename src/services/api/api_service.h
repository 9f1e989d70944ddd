#pragma once

#include "models/connectors/tool_choice.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class HttpTransport;
struct ToolPermissionWrites;

struct StartThreadRequest
{
    QString sourceMessageId;
    QString content;
    QString messageId; // also the idempotency key
    std::optional<QString> messageType;
    std::optional<QString> senderName;
    std::optional<QString> senderAvatar;
    std::optional<QString> replyToId;
    std::optional<QString> fileUrl;
    std::optional<QString> fileName;
    std::optional<qint64> fileSize;
    std::optional<Json> mentions;
    std::optional<Json> audience;
    bool isPrivate = false;
};

struct StandaloneThreadRequest
{
    std::optional<QString> taskId;
    std::optional<QString> parentRoomId; // ignored when a task is given
    std::optional<QString> sourceMessageId;
    bool isPrivate = false;
    QStringList seatActorIds;
    std::optional<QString> name;
};

// Who a thread is shared with: the actors when the list is not empty, else the room.
struct ThreadShareTarget
{
    QStringList actorIds;
    std::optional<QString> roomId;
};

// Chat, thread and agent endpoints that are called one request at a time:
// no repeats and no token refresh. Only status 200 counts as success (the
// approval-settings writes take any 2xx). The chat send is the exception: it
// is the message source's HTTP send over these options (sendChatMessage in
// services/chat: a refreshed token, any 2xx, refusals as
// BackendHttpException). Failures are ApiError with the
// backend's message or the call's fall-back text; starting a thread fails
// with ApiStatusException; the approval-settings writes fail with
// BackendApiException; failures without an answer are TransportError.
class ApiService
{
public:
    using TokenSource = std::function<std::optional<QString>()>;
    using TimeZoneSource = std::function<QString()>;
    using FreshTokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

    struct Options
    {
        TokenSource token;        // the account's access token; empty: none (calls are refused as signed out)
        TimeZoneSource timeZone;  // empty: the system's IANA zone id
        HttpTransport* transport = nullptr; // none: HttpTransport::instance()
        FreshTokenSource freshToken; // the chat send's, refreshed near expiry; empty: `token` as it is
    };

    explicit ApiService(Options options);

    // What the chat send (`sendChatMessage`, services/chat) reads: the token sources and the transport.
    [[nodiscard]] const Options& options() const { return _options; }

    // The messages of a room after `afterSeq`, oldest first.
    [[nodiscard]] QCoro::Task<QList<Json>> fetchMessagesSince(QString roomId, qint64 afterSeq, qint64 limit) const;

    [[nodiscard]] QCoro::Task<Json> startThread(StartThreadRequest request) const;
    [[nodiscard]] QCoro::Task<Json> startStandaloneThread(StandaloneThreadRequest request) const;
    [[nodiscard]] QCoro::Task<QList<Json>> listThreadPlacements(QString threadId) const;
    // The actors that lost access.
    [[nodiscard]] QCoro::Task<QStringList> unshareThread(QString threadId, QString placementId) const;
    [[nodiscard]] QCoro::Task<Json> previewThreadShare(QString threadId, ThreadShareTarget target) const;
    [[nodiscard]] QCoro::Task<Json> shareThread(QString threadId, ThreadShareTarget target) const;

    [[nodiscard]]
    QCoro::Task<Json> approveAction(QString approvalId, std::optional<Json> editedArguments = std::nullopt,
                                    bool remember = false) const;
    [[nodiscard]] QCoro::Task<Json> rejectAction(QString approvalId) const;

    [[nodiscard]] QCoro::Task<Json> getAssistantHome(std::optional<QString> teamId = std::nullopt) const;
    // Tells the backend the device's time zone; never fails.
    [[nodiscard]] QCoro::Task<void> syncTimezone() const;

    [[nodiscard]] QCoro::Task<Json> analyzeSession(QString sessionId) const;
    [[nodiscard]] QCoro::Task<Json> transcribeAudioFile(QByteArray audio, QString fileName) const;

    // The updated message, when the answer has one. A video past its last
    // retry throws VideoAnalysisRetriesExhausted.
    [[nodiscard]] QCoro::Task<std::optional<Json>> retryVideoAnalysis(QString messageId) const;
    [[nodiscard]] QCoro::Task<std::optional<Json>> retryTranscription(QString messageId) const;

    [[nodiscard]] QCoro::Task<bool> stopAgentRun(QString runId) const;
    [[nodiscard]] QCoro::Task<bool> stopRoomAgents(QString roomId) const;
    [[nodiscard]] QCoro::Task<void> retryAgentTurn(QString runId) const;

    // Resets first, then overrides; a failed reset stops there.
    [[nodiscard]] QCoro::Task<void> applyToolPermissions(ToolPermissionWrites writes) const;
    [[nodiscard]] QCoro::Task<void> resetToolsRisk(QStringList toolNames) const;
    [[nodiscard]] QCoro::Task<void> setToolsRisk(QStringList toolNames, ToolChoice target) const;

private:
    std::optional<QString> token() const;
    HttpTransport& transport() const;

    Options _options;
};

} // namespace tolvik
