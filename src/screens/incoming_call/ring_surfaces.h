#pragma once

#include "models/calls/call_engine.h"
#include "models/calls/call_start.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class CallConnectingView;
class Clock;
class IncomingCallScreen;
class IncomingRingActions;
class Scheduler;

// The in-app ring: the card form of the incoming-call screen over the top of the main window,
// one at a time, so a time-out, decline or stand-down removes exactly that card.
class RingCardPresenter final : public CallOverlayPresenter
{
public:
    static constexpr int kWindowRetries = 6;
    static constexpr qint64 kWindowRetryMs = 150;

    struct Ports
    {
        // The main window the card is drawn in; none while it does not exist.
        std::function<QWidget*()> window;
        // The signed-in account's ring actions; none while signed out.
        std::function<std::shared_ptr<IncomingRingActions>()> actions;
        std::function<QString()> selfId;
        // Lowers the ring owner's "incoming screen is up" flag.
        std::function<void()> resetCallScreenFlag;
        // Raises and activates the main window.
        std::function<void()> wakeWindow;
    };

    explicit RingCardPresenter(Ports ports);
    ~RingCardPresenter() override;

    void showAcceptFailureToast(QString errorCode) override;
    [[nodiscard]] QCoro::Task<void> showFullScreenCallOverlay(IncomingRing ring) override;
    void popIncomingCallRoute() override;

    IncomingCallScreen* shownCard() const;

private:
    void place();

    Ports _ports;
    QPointer<IncomingCallScreen> _card;
    AliveToken _alive;
};

// The call pages of an answer: the connecting view over the main window while the answer is in
// flight, and the accepted call handed to the window's call surfaces.
class CallPagesNavigator final : public CallScreenNavigator
{
public:
    struct Ports
    {
        Clock& clock;
        std::function<QWidget*()> window;
        // Gives the answer of a session up (CallAnswerCoordinator.abandon).
        std::function<void(QString sessionId)> abandon;
        // Opens the accepted call on the window's call surfaces; none: nowhere to open it.
        std::function<QCoro::Task<void>(CallStart)> startCall;
    };

    explicit CallPagesNavigator(Ports ports);
    ~CallPagesNavigator() override;

    bool showConnecting(bool video, std::optional<QString> callerAvatar, std::optional<QString> callerId,
                        QString callerName, QString sessionId) override;
    void dismissConnecting(QString reason) override;
    [[nodiscard]] QCoro::Task<void> openAcceptedCall(bool video, QString callerId, QString callerName, Json media,
                                                     std::optional<QString> callerAvatarUrl,
                                                     std::optional<QString> callKitUuid) override;
    [[nodiscard]] QCoro::Task<void> openAcceptedCallIn(bool video, QString callerId, QString callerName, Json media,
                                                       std::optional<QString> callerAvatarUrl,
                                                       std::optional<QString> callKitUuid, std::optional<ChatRoom> room,
                                                       QList<ChatParticipant> participants) override;

    CallConnectingView* connecting() const;

    // The call's start: the ring's room, else a direct room "call_chat_<session>" with the
    // caller; its people, else the caller alone.
    static CallStart acceptedCallStart(bool video, const QString& callerId, const QString& callerName,
                                       const std::optional<QString>& callerAvatarUrl, const QString& sessionId,
                                       const Json& media, const std::optional<ChatRoom>& room,
                                       const QList<ChatParticipant>& participants, Instant now);

private:
    Ports _ports;
    QPointer<CallConnectingView> _connecting;
    QString _connectingSession;
    AliveToken _alive;
};

} // namespace tolvik
