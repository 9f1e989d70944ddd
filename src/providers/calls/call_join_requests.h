#pragma once

#include "models/calls/call_people.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/async/alive_token.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class CallPeopleClient;
class ChatInboxRouter;
struct InboxEvent;

// The pending knocks of the one call a call page shows: read from the backend, followed on the
// inbox's knock stream (events of other calls never applied), read again on every reconnect,
// each announced once per followed call and answered at most once at a time. A knock answered
// here never comes back through a late read or event.
class CallJoinRequests : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        CallPeopleClient& client;
        ChatInboxRouter* router = nullptr;  // none: no live knocks
        GatewayConnectHook onConnect;       // empty: no reconnect reads
        std::function<void(const QString& requestId)> gone;
        std::function<void(const PendingJoinRequest&)> announce;
    };

    explicit CallJoinRequests(Options options, QObject* parent = nullptr);
    ~CallJoinRequests() override;

    const QList<PendingJoinRequest>& requests() const { return _requests; }
    bool loading() const { return _loading; }

    void setFollowing(const QString& key, bool follow, JoinRequestSource source);
    // The answer; fails when sending fails (the knock stays to be answered again).
    [[nodiscard]] QCoro::Task<void> admit(PendingJoinRequest request);
    [[nodiscard]] QCoro::Task<void> deny(PendingJoinRequest request);
    void stop();
    void dispose();

Q_SIGNALS:
    void requestsChanged(const QList<tolvik::PendingJoinRequest>& requests);
    void loadingChanged(bool loading);

private:
    [[nodiscard]] QCoro::Task<void> answer(PendingJoinRequest request, bool approve);
    [[nodiscard]] QCoro::Task<void> catchUp(quint64 generation);
    [[nodiscard]] static QCoro::Task<void> applyGuarded(CallJoinRequests* self, AliveGuard alive, Json data,
                                                        quint64 generation);
    [[nodiscard]] static QCoro::Task<void> catchUpGuarded(CallJoinRequests* self, AliveGuard alive,
                                                          quint64 generation);
    void apply(const Json& data, quint64 generation);
    void unfollow();
    void forget();
    void show(QList<PendingJoinRequest> next);
    void without(const QString& id);
    void setLoading(bool loading);

    Options _options;
    QList<PendingJoinRequest> _requests;
    bool _loading = false;
    QSet<QString> _answered;
    QSet<QString> _inFlight;
    QSet<QString> _announced;
    std::optional<QString> _key;
    JoinRequestSource _source = JoinRequestSource::meeting;
    std::unique_ptr<GatewayCatchUp<Json>> _follower;
    quint64 _generation = 0;
    bool _disposed = false;
    AliveToken _alive;
};

} // namespace tolvik
