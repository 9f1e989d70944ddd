#include "screens/incoming_call/ring_surfaces.h"

#include "models/chat/rooms/chat_room.h"
#include "screens/incoming_call/incoming_call_screen.h"
#include "providers/calls/call_steps.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "widgets/calls/incoming_call_views.h"
#include "widgets/common/snack_bar_host.h"

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <utility>

namespace tolvik {
namespace {

void surfacesTrace(const QString& feature, const QString& message, const QString& callId, Json fields = Json::object())
{
    CallTraceOptions options;
    options.callId = callId;
    options.fields = std::move(fields);
    traceCallStep(feature, message, std::move(options));
}

QCoro::Task<void> surfacesWait(qint64 ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(ms));
    co_await timer;
}


} // namespace

RingCardPresenter::RingCardPresenter(Ports ports) : _ports(std::move(ports)) {}

IncomingCallScreen* RingCardPresenter::shownCard() const
{
    return _card.data();
}

RingCardPresenter::~RingCardPresenter()
{
    _alive.invalidate();
    if (QCoreApplication::instance())
        delete _card.data();
}

void RingCardPresenter::showAcceptFailureToast(QString errorCode)
{
    QWidget* window = _ports.window ? _ports.window() : nullptr;
    SnackBarHost* host = window ? SnackBarHost::forWidget(window) : nullptr;
    if (host)
        host->show({acceptFailureMessage(errorCode.isEmpty() ? std::nullopt : std::optional<QString>(errorCode)), {}, {},
                    4000});
}

QCoro::Task<void> RingCardPresenter::showFullScreenCallOverlay(IncomingRing ring)
{
    const AliveGuard alive = _alive.guard();
    const QString sessionId = ring.sessionId;
    try {
        QWidget* window = _ports.window ? _ports.window() : nullptr;
        int retries = kWindowRetries;
        while (!window && retries > 0) {
            co_await surfacesWait(kWindowRetryMs);
            if (!alive.isAlive())
                co_return;
            --retries;
            window = _ports.window ? _ports.window() : nullptr;
        }
        {
            Json fields = Json::object();
            fields["retries_left"] = retries;
            fields["has_global"] = window != nullptr;
            fields["has_root"] = window != nullptr;
            surfacesTrace(QStringLiteral("ring"), QStringLiteral("in-app overlay: resolving a navigator"), sessionId,
                          std::move(fields));
        }
        std::shared_ptr<IncomingRingActions> actions = _ports.actions ? _ports.actions() : nullptr;
        if (!window || !actions) {
            surfacesTrace(QStringLiteral("ring"), QStringLiteral("in-app overlay never drawn: no navigator context"),
                          sessionId);
            flushCallSteps(true);
            co_return;
        }
        popIncomingCallRoute();
        auto* card = new IncomingCallScreen(std::move(ring), true, std::move(actions),
                                            _ports.selfId ? _ports.selfId() : QString(), window);
        _card = card;
        QObject::connect(card, &IncomingCallScreen::closeRequested, card, &QObject::deleteLater);
        QPointer<QWidget> host(window);
        QObject::connect(card, &IncomingCallScreen::messageRequested, card, [host](const QString& text) {
            if (SnackBarHost* bar = host ? SnackBarHost::forWidget(host) : nullptr)
                bar->show({text, {}, {}, 4000});
        });
        place();
        card->show();
        card->raise();
        surfacesTrace(QStringLiteral("ring"), QStringLiteral("in-app overlay drawn"), sessionId);
        co_await qCoro(card, &QObject::destroyed);
        if (!alive.isAlive())
            co_return;
        surfacesTrace(QStringLiteral("ring"), QStringLiteral("in-app overlay dismissed"), sessionId);
        if (_ports.resetCallScreenFlag)
            _ports.resetCallScreenFlag();
        if (_ports.wakeWindow)
            _ports.wakeWindow();
    } catch (...) {
        Json fields = Json::object();
        fields["detail"] = exceptionText(std::current_exception()).toStdString();
        surfacesTrace(QStringLiteral("ring"), QStringLiteral("in-app overlay failed"), sessionId, std::move(fields));
        flushCallSteps(true);
    }
}

void RingCardPresenter::place()
{
    IncomingCallScreen* card = _card.data();
    QWidget* window = card ? card->parentWidget() : nullptr;
    if (!window)
        return;
    // The window is the safe area here: the desktop has no notch or system bars inside it.
    const QRect area = window->rect();
    const QRect place = IncomingCallCard::placement(area, 0);
    card->setFixedWidth(place.width());
    card->adjustSize();
    card->move(place.left(), place.top());
}

void RingCardPresenter::popIncomingCallRoute()
{
    if (IncomingCallScreen* card = _card.data()) {
        _card.clear();
        card->hide();
        card->deleteLater();
    }
}

CallPagesNavigator::CallPagesNavigator(Ports ports) : _ports(std::move(ports)) {}

CallConnectingView* CallPagesNavigator::connecting() const
{
    return _connecting.data();
}

CallPagesNavigator::~CallPagesNavigator()
{
    _alive.invalidate();
    if (QCoreApplication::instance())
        delete _connecting.data();
}

bool CallPagesNavigator::showConnecting(bool video, std::optional<QString> callerAvatar, std::optional<QString> callerId,
                                        QString callerName, QString sessionId)
{
    QWidget* window = _ports.window ? _ports.window() : nullptr;
    if (_connecting || !window)
        return false;
    auto* view = new CallConnectingView(callerName, callerId.value_or(QString()), callerAvatar.value_or(QString()), video,
                                        std::nullopt, window);
    view->setGeometry(window->rect());
    _connecting = view;
    _connectingSession = sessionId;
    QObject::connect(view, &CallConnectingView::cancelRequested, view, [this, sessionId, alive = _alive.guard()] {
        if (!alive.isAlive())
            return;
        if (_ports.abandon)
            _ports.abandon(sessionId);
        dismissConnecting(QStringLiteral("cancel"));
    });
    view->show();
    view->raise();
    surfacesTrace(QStringLiteral("accept"), QStringLiteral("connecting surface shown"), sessionId);
    return true;
}

void CallPagesNavigator::dismissConnecting(QString reason)
{
    Json fields = Json::object();
    fields["by"] = reason.toStdString();
    fields["was_up"] = !_connecting.isNull();
    surfacesTrace(QStringLiteral("accept"), QStringLiteral("connecting surface dismissed"), _connectingSession,
                  std::move(fields));
    if (CallConnectingView* view = _connecting.data()) {
        _connecting.clear();
        _connectingSession.clear();
        view->hide();
        view->deleteLater();
    }
}

CallStart CallPagesNavigator::acceptedCallStart(bool video, const QString& callerId, const QString& callerName,
                                                const std::optional<QString>& callerAvatarUrl,
                                                const QString& sessionId, const Json& media,
                                                const std::optional<ChatRoom>& room,
                                                const QList<ChatParticipant>& participants, Instant now)
{
    CallStart start;
    start.video = video;
    start.sessionId = sessionId;
    start.mediaCredentials = media.is_object() ? media : Json::object();
    if (room) {
        start.room = *room;
    } else {
        ChatRoom made;
        made.id = QStringLiteral("call_chat_") + sessionId;
        made.name = callerName;
        made.type = ChatRoomType::direct;
        made.isPrivate = true;
        made.visibility = RoomVisibility::private_;
        made.participantIds = {callerId};
        made.allowAiAssistant = true;
        made.notificationSettings = ChatRoom::defaultNotificationSettings();
        made.createdAt = now;
        made.updatedAt = now;
        made.inheritsMembership = true;
        start.room = made;
    }
    if (!participants.isEmpty()) {
        start.participants = participants;
    } else {
        ChatParticipant caller;
        caller.id = callerId;
        caller.name = callerName;
        caller.avatar = callerAvatarUrl;
        caller.isOnline = true;
        caller.lastSeen = now;
        caller.isTyping = false;
        caller.isPinned = false;
        caller.isOrchestrator = false;
        start.participants = {caller};
    }
    return start;
}

QCoro::Task<void> CallPagesNavigator::openAcceptedCall(bool video, QString callerId, QString callerName, Json media,
                                                       std::optional<QString> callerAvatarUrl,
                                                       std::optional<QString> callKitUuid)
{
    co_await openAcceptedCallIn(video, std::move(callerId), std::move(callerName), std::move(media),
                                std::move(callerAvatarUrl), std::move(callKitUuid), std::nullopt, {});
}

QCoro::Task<void> CallPagesNavigator::openAcceptedCallIn(bool video, QString callerId, QString callerName, Json media,
                                                         std::optional<QString> callerAvatarUrl,
                                                         std::optional<QString> callKitUuid,
                                                         std::optional<ChatRoom> room,
                                                         QList<ChatParticipant> participants)
{
    // The session: named in the media by the in-app ring, else the one connecting, else the ring layer's id.
    QString sessionId = JsonRead::text(media, "session_id").value_or(QString());
    if (sessionId.isEmpty())
        sessionId = _connectingSession.isEmpty() ? callKitUuid.value_or(QString()) : _connectingSession;
    if (media.is_object())
        media.erase("session_id");
    CallStart start = acceptedCallStart(video, callerId, callerName, callerAvatarUrl, sessionId, media, room,
                                        participants, _ports.clock.now());
    start.callKitUuid = callKitUuid.value_or(QString());
    {
        Json fields = Json::object();
        fields["room_synthesised"] = !room.has_value();
        fields["participants_synthesised"] = participants.isEmpty();
        fields["room_kind"] = room ? "room" : "direct";
        fields["participants"] = start.participants.size();
        surfacesTrace(QStringLiteral("media"), QStringLiteral("call screen opening"), start.sessionId,
                      std::move(fields));
    }
    const AliveGuard alive = _alive.guard();
    // After the next frame, so the ring's surfaces are gone first.
    co_await surfacesWait(0);
    if (!alive.isAlive())
        co_return;
    if (_ports.startCall) {
        try {
            auto open = _ports.startCall(std::move(start));
            co_await std::move(open);
        } catch (...) {
            Json fields = Json::object();
            fields["detail"] = exceptionText(std::current_exception()).toStdString();
            surfacesTrace(QStringLiteral("media"), QStringLiteral("call screen failed to open"), sessionId,
                          std::move(fields));
        }
    }
    co_await surfacesWait(0);
}

} // namespace tolvik
