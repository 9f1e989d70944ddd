#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <optional>

namespace tolvik {

// A push as the push-messaging client hands it over: a data map of texts,
// and what the system banner showed, when it showed one.
struct RemoteMessage
{
    Json data = Json::object();
    std::optional<QString> messageId;
    std::optional<Instant> sentTime;
    std::optional<QString> title;
    std::optional<QString> body;

    // The text under `key`, none when absent or not a text.
    std::optional<QString> text(const char* key) const;
};

// The push-messaging client of this platform: permission, tokens and the
// three message streams (launch, foreground, opened). Main thread only.
class PushProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~PushProvider() override;

    // Whether this provider ever hands out tokens (and so an APNs token is worth waiting for).
    virtual bool deliversTokens() const = 0;
    [[nodiscard]] virtual QCoro::Task<bool> requestPermission() = 0;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> token() = 0;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> apnsToken() = 0;
    // The push whose banner started the app, once.
    [[nodiscard]] virtual QCoro::Task<std::optional<RemoteMessage>> initialMessage() = 0;

Q_SIGNALS:
    void tokenRefreshed(const QString& token);
    void messageReceived(const tolvik::RemoteMessage& message);
    void messageOpenedApp(const tolvik::RemoteMessage& message);
};

// Linux has no push service: no tokens and no remote messages (the realtime
// gateway carries alerts to the running app). Permission is a notification
// server on the session bus.
class NullPushProvider final : public PushProvider
{
public:
    using PushProvider::PushProvider;

    static NullPushProvider& instance();

    bool deliversTokens() const override { return false; }
    [[nodiscard]] QCoro::Task<bool> requestPermission() override;
    [[nodiscard]] QCoro::Task<std::optional<QString>> token() override;
    [[nodiscard]] QCoro::Task<std::optional<QString>> apnsToken() override;
    [[nodiscard]] QCoro::Task<std::optional<RemoteMessage>> initialMessage() override;
};

} // namespace tolvik
