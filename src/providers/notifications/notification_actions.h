#pragma once

#include "services/backend/backend_api_exception.h"
#include "services/chat/send_permit.h"
#include "services/notifications/background_session.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPair>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tolvik {

class HttpTransport;
class Preferences;

// A 400-range answer to a quick action: final, no second attempt.
class NotificationActionRefused : public BackendApiException
{
public:
    explicit NotificationActionRefused(int status);
    int status() const { return BackendApiException::status().value_or(0); }
};

// How a quick action reaches the backend. Each operation checks the permit
// right before its request leaves, so a late attempt never sends.
class NotificationActionTransport
{
public:
    virtual ~NotificationActionTransport() = default;
    [[nodiscard]] virtual QCoro::Task<void> send(QString clientId, SendPermit permit, QString roomId,
                                                 QString text) = 0;
    [[nodiscard]] virtual QCoro::Task<void> markRead(QString roomId, SendPermit permit) = 0;
    [[nodiscard]] virtual QCoro::Task<void> mute(QString roomId, SendPermit permit) = 0;
};

struct BackendActionTransportOptions
{
    HttpTransport* transport = nullptr; // none: HttpTransport::instance()
    std::optional<QString> baseUrl;     // none: backgroundBackendUrl()
    // The sign-in's token (backgroundAccessToken over what start-up handed over); none: signed out.
    std::function<QCoro::Task<std::optional<QString>>()> accessToken;
};

// Calls the backend directly with the stored session's token: for work done
// where the chat services of a running window are not there.
class BackendActionTransport final : public NotificationActionTransport
{
public:
    explicit BackendActionTransport(BackendActionTransportOptions options = {});

    QCoro::Task<void> send(QString clientId, SendPermit permit, QString roomId, QString text) override;
    QCoro::Task<void> markRead(QString roomId, SendPermit permit) override;
    QCoro::Task<void> mute(QString roomId, SendPermit permit) override;

private:
    [[nodiscard]] QCoro::Task<void> call(QByteArray method, QString path, Json body, SendPermit permit,
                                         QList<QPair<QByteArray, QByteArray>> headers = {});
    BackendActionTransportOptions _options;
};

// What NotificationActions reads of its surroundings; tests replace parts.
struct NotificationActionsEnv
{
    Preferences* prefs = nullptr; // none: Preferences::instance()
    // Who is signed in here; none: nobody (an action is refused to no one).
    std::function<std::optional<QString>()> signedInUserId;
    // Makes the transport when no app transport is attached.
    std::function<std::shared_ptr<NotificationActionTransport>()> background;
    // The token the default background transport speaks with; none: signed out.
    std::function<QCoro::Task<std::optional<QString>>()> backgroundToken;
};

// Reply, mark read and mute for the user a banner was addressed to, with a
// deadline and at most two attempts; failed mutes can wait in a small store
// until that user's alert presenter starts.
class NotificationActions
{
public:
    static constexpr qint64 kDefaultDeadlineMs = 10000;
    static constexpr qint64 kDelegateDeadlineMs = 20000;
    static constexpr qint64 kCardDeadlineMs = 5000;
    static constexpr int kMaxAttempts = 2;
    static constexpr int kMaxRetries = 20;
    static inline const QString kRetriesKey = QStringLiteral("notification_action_retries");

    enum class Outcome { done, withheld, failed };

    struct RetryEntry
    {
        QString id;
        QString action;
        QString roomId;
        QString recipientId;
        bool operator==(const RetryEntry&) const = default;
    };

    NotificationActions() = delete;

    [[nodiscard]] static QCoro::Task<bool> reply(QString roomId, QString text, std::optional<QString> clientId,
                                                 std::optional<QString> recipientId,
                                                 std::optional<qint64> deadlineMs = std::nullopt);
    [[nodiscard]] static QCoro::Task<bool> markRead(QString roomId, std::optional<QString> recipientId,
                                                    std::optional<qint64> deadlineMs = std::nullopt);
    [[nodiscard]] static QCoro::Task<bool> mute(QString roomId, std::optional<QString> recipientId,
                                                bool keepIfFailed = false,
                                                std::optional<qint64> within = std::nullopt);
    [[nodiscard]] static QCoro::Task<bool> retryLater(QString roomId, std::optional<QString> recipientId);
    [[nodiscard]] static QCoro::Task<int> drainRetries(std::optional<QString> recipientId);
    // "handleInlineReply", "handleMarkAsRead", "handleMute"; false for any other method.
    [[nodiscard]] static QCoro::Task<bool> fromDelegate(QString method, Json arguments);

    // The running window's transport; none takes it away.
    static void attachApp(std::shared_ptr<NotificationActionTransport> transport);
    // Who is signed in, read when an action runs (the app's sign-in); none: nobody.
    static void attachSignedInUser(std::function<std::optional<QString>()> signedInUserId);
    // The token an action speaks with when no app transport is attached (the app's sign-in).
    static void attachBackgroundToken(std::function<QCoro::Task<std::optional<QString>>()> token);
    static bool hasAppTransport();
    static void setEnvForTesting(NotificationActionsEnv env);
    static void resetForTesting();

    static std::optional<QString> normalisedRecipient(const std::optional<QString>& id);
    // pathPart takes it: not empty, not "." or "..", no "/".
    static bool canRequest(const QString& roomId);
    static QList<RetryEntry> decodeRetries(const std::optional<QString>& text);
    static QList<RetryEntry> storedRetries();

private:
    [[nodiscard]] static QCoro::Task<Outcome> run(
        std::optional<QString> recipientId,
        std::function<QCoro::Task<void>(NotificationActionTransport&, SendPermit)> operation,
        std::optional<qint64> deadlineMs);
    static QList<RetryEntry> changeRetries(const std::function<QList<RetryEntry>(QList<RetryEntry>)>& change);
};

} // namespace tolvik
