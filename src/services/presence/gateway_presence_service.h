#pragma once

#include "models/user/user_presence.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace tolvik {

class ChatGateway;

// The one source of other people's presence: one "presence:<id>" topic per
// watched user (however many watchers), a batch seed of new ids and of every
// watched id at each gateway open, and last-seen look-ups for offline users.
// Failures never surface: the last known presence stays.
class GatewayPresenceService : public QObject
{
    Q_OBJECT
public:
    using Release = std::function<void()>;
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

    static constexpr int kLastSeenChunk = 200;
    static constexpr qint64 kRequestTimeoutMs = 10'000;

    struct Options
    {
        TokenSource accessToken; // none: nobody's (nothing is asked)
    };

    // Listens over `gateway` (an account session's), which outlives the service.
    explicit GatewayPresenceService(ChatGateway& gateway, QObject* parent = nullptr);
    GatewayPresenceService(ChatGateway& gateway, Options options, QObject* parent = nullptr);
    ~GatewayPresenceService() override;

    // Registers interest in the ids; the release function counts once.
    Release watch(const QStringList& userIds);
    // Watches the ids while the returned function has not been called; the
    // listener hears the current restricted snapshot at once and after every
    // change. An empty list hears nothing.
    Release watchStream(const QStringList& userIds, std::function<void(const PresenceSnapshot&)> listener);
    PresenceSnapshot snapshot() const;
    // After the gateway reset of a sign-out or switch: forget presences and
    // handlers; the watchers stay and are listened to again at the next open.
    void resetForAccountSwitch();
    // The account's session closes: every presence forgotten and nothing listened to or fetched
    // again, whatever the gateway does next; watches made afterwards hear nothing.
    void close();
    bool isClosed() const { return _closed; }

Q_SIGNALS:
    void published(const tolvik::PresenceSnapshot& snapshot);

private:
    struct Watched
    {
        std::function<void()> removeHandler;
        int count = 0;
        std::optional<UserPresence> presence;
    };

    std::function<void()> listenTo(const QString& userId);
    bool ensureOpenHook();
    void onOpen();
    void scheduleSeed(const QStringList& ids);
    QCoro::Task<void> seed(QStringList ids);
    QCoro::Task<void> hydrateLastSeen(QStringList ids, QString token);
    QCoro::Task<std::optional<Json>> postJson(QString path, QStringList ids, QString token);
    void deliver(const QString& userId, const Json& report);
    void publish();

    ChatGateway& _gateway;
    Options _options;
    bool _closed = false;
    std::map<QString, Watched> _watched;
    QStringList _order; // watched ids, first watched first
    std::map<QString, Instant> _lastSeen;
    std::map<QString, quint64> _liveCounters;
    bool _openHookInstalled = false;
    std::function<void()> _removeOpenHook;
    bool _reregister = false;
    QStringList _waitingSeed;
    AliveToken _alive;
};

} // namespace tolvik
