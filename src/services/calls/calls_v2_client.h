#pragma once

#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class HttpTransport;
class Scheduler;

// The one client of call intents under "/api/v1/calls". Each intent has its
// own deadline; only failures before anything was sent are re-sent; leave and
// end are replayed; every reply becomes one flat answer (success,
// session_status, error and a few copied keys). It never throws except the
// refusals callers react to (UserBusyException, CallInviteException).
class CallsV2Client
{
public:
    using Answer = Json; // a JSON object

    struct Options
    {
        HttpTransport& transport;
        Scheduler& scheduler;
        // The configured backend address.
        std::function<QString()> backendUrl;
    };

    static constexpr int kAttemptLimit = 3;
    static constexpr qint64 kFirstRetryMs = 250;
    static constexpr qint64 kSecondRetryMs = 750;
    static constexpr int kReplayTries = 3;
    static constexpr qint64 kReplayGapMs = 400;
    // Bounds the transfer of an intent that has no deadline of its own.
    static constexpr qint64 kTransferTimeoutMs = 30000;

    explicit CallsV2Client(Options options);

    // Milliseconds, 0 for none; std::invalid_argument for a name not registered.
    static qint64 deadlineMs(const QString& intent);
    // The flat answer of a reply body; none when it is not a JSON object.
    // std::invalid_argument when its status is neither text nor null.
    static std::optional<Answer> normaliseResponse(const QByteArray& body, const QString& defaultStatus);

    [[nodiscard]] QCoro::Task<std::optional<Answer>> create(QString token, QString callId, QStringList calleeIds,
                                                          QString chatId, QString media);
    [[nodiscard]] QCoro::Task<std::optional<Answer>> ring(QString token, QString callId,
                                                        std::optional<QStringList> recipients);
    // `baseUrl` (a push's backend address) is used only when it names the configured backend.
    [[nodiscard]] QCoro::Task<std::optional<Answer>> ackRinging(std::optional<QString> token,
                                                              std::optional<QString> ackToken, QString callId,
                                                              std::optional<QString> baseUrl);
    [[nodiscard]] QCoro::Task<std::optional<Answer>> accept(QString token, QString byEndpoint, QString callId);
    [[nodiscard]] QCoro::Task<std::optional<Answer>> decline(QString token, QString callId,
                                                           std::optional<QString> reason);
    [[nodiscard]] QCoro::Task<std::optional<Answer>> cancel(QString token, QString callId);
    [[nodiscard]] QCoro::Task<std::optional<Answer>> join(QString token, QString callId);
    [[nodiscard]] QCoro::Task<std::optional<Answer>> leave(QString token, std::optional<QString> deviceId,
                                                         QString callId);
    [[nodiscard]] QCoro::Task<std::optional<Answer>> end(QString token, QString callId);
    [[nodiscard]] QCoro::Task<std::optional<Answer>> mediaJoined(QString token, std::optional<QString> deviceId,
                                                               QString callId);
    [[nodiscard]] QCoro::Task<std::optional<Answer>> renewToken(QString token, QString callId);
    [[nodiscard]] QCoro::Task<std::optional<Answer>> hold(QString token, bool held, QString callId);

    // The backend address a request goes to: `given` only when its scheme,
    // host and port are the configured backend's (no bearer ever goes elsewhere).
    QString baseFor(const std::optional<QString>& given);

    struct Intent;

private:
    struct Reply;
    [[nodiscard]] QCoro::Task<Reply> send(const Intent& intent, bool resend);
    [[nodiscard]] QCoro::Task<std::optional<Answer>> posted(Intent intent);
    [[nodiscard]] QCoro::Task<std::optional<Answer>> replayed(Intent intent);

    Options _options;
    bool _foreignBaseTraced = false;
    AliveToken _alive;
};

} // namespace tolvik
