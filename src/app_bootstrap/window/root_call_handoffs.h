#pragma once

#include "core/calls/call_handoff_rules.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tolvik {

class ChatInboxRouter;
class SnackBarHost;
struct CallHandoffPorts;
struct ChatRoom;
struct InboxEvent;

// The call work of the root view that belongs to no screen: binding the
// call-routing services to the signed-in user (bind, rebind, teardown), the
// sweep of call participations this device abandoned, offers to join a call
// held elsewhere or interrupted by a quit, and the busy-signal relay.
class RootCallHandoffs : public QObject
{
public:
    static constexpr qint64 kSweepSpacingMs = 5000;
    static constexpr qint64 kAnswerWindowMs = 60000;
    static constexpr qint64 kOfferDurationMs = 8000;
    static constexpr int kNavigatorFrames = 10;

    struct Env
    {
        // Whether the signed-in bootstrap has succeeded once.
        std::function<bool()> bootstrapSucceeded;
        // bind: the signed-in services start for the user.
        std::function<void(const QString& userId)> bind;
        // The call listener of the user, with the busy-signal relay.
        std::function<void(const QString& userId, std::function<void(const CallSignal&)> onSignal)> startCallListener;
        // Waits for the root view's start; false when it failed.
        std::function<QCoro::Task<bool>()> started;
        // The navigator's context when one is on screen.
        std::function<QWidget*()> navigatorContext;
        std::function<QList<ChatRoom>()> rooms;
        std::function<std::optional<QString>()> signedInUserId;
        // Unset: the installed ports. The inbox router whose call events the first offer
        // subscribes to; unset: none until listenToInbox names the signed-in account's.
        CallHandoffPorts* ports = nullptr;
        ChatInboxRouter* inbox = nullptr;
    };

    explicit RootCallHandoffs(Env env, QObject* parent = nullptr);
    ~RootCallHandoffs() override;

    // Call events from this inbox router from now on (the signed-in account's); null: none.
    void listenToInbox(ChatInboxRouter* inbox);

    std::optional<QString> boundUserId() const { return _bound; }
    void setBoundUserId(std::optional<QString> userId) { _bound = std::move(userId); }

    // Every value of the sign-in state: the signed-in user's id or none.
    void onAuthUser(const std::optional<QString>& next);
    // The call listener for the user, relaying busy signals.
    void startCallListener(const QString& userId);

    // The sweep; asked again while one runs or within 5 s of the last start it does nothing.
    [[nodiscard]] QCoro::Task<void> cleanupOrphanedCallParticipation();
    CallSweepSignals callSweepSignals() const;

    [[nodiscard]] QCoro::Task<void> offerCallJoin(QString sessionId, QString actionLabel,
                                                  std::optional<QString> chatRoomId, QString message);
    void closeJoinOffer(const QString& sessionId);
    void onJoinOfferEvent(const InboxEvent& event);
    // The call page shows a session / the call overlay holds one: its offer closes.
    void onCallPageSession(const std::optional<QString>& sessionId);
    void onCallOverlay(const std::optional<QString>& sessionId);
    [[nodiscard]] QCoro::Task<void> joinCallHere(QString sessionId, std::optional<QString> chatRoomId);
    // The call this device was in when the app last stopped, offered once.
    [[nodiscard]] QCoro::Task<void> offerPendingRejoin();
    // Busy signals go on to the call surfaces; others are ignored.
    void relayCallSignal(const CallSignal& signal);

    bool hasOpenOffer(const QString& sessionId) const { return _openOffers.contains(sessionId); }
    bool offerVisible(const QString& sessionId) const { return _visibleOffers.contains(sessionId); }

private:
    [[nodiscard]] QCoro::Task<QPointer<QWidget>> shownNavigatorContext();
    [[nodiscard]] QCoro::Task<void> teardown();
    [[nodiscard]] QCoro::Task<void> rebind(QString userId);
    void sayCallJoinFailed();
    CallHandoffPorts& ports() const;
    void watchHost(SnackBarHost* host);

    struct Offer
    {
        quint64 noticeId = 0;
        QPointer<SnackBarHost> host;
    };

    Env _env;
    std::optional<QString> _bound;
    bool _sweepRunning = false;
    std::optional<qint64> _lastSweepStartMicros;
    QSet<QString> _offeredSessions;
    QHash<QString, Offer> _openOffers;
    QSet<QString> _visibleOffers;
    QSet<quint64> _closedNotices; // notices closed before they showed
    QSet<SnackBarHost*> _watchedHosts;
    bool _subscribed = false;
    QPointer<ChatInboxRouter> _inbox;
    QMetaObject::Connection _fromInbox;
    AliveToken _alive;
};

} // namespace tolvik
