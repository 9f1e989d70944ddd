#include "screens/incoming_call/ring_window_call_kit.h"

#include "core/calls/call_id.h"
#include "core/notifications/desktop_notifications.h"
#include "models/calls/incoming_call_texts.h"
#include "providers/calls/call_steps.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"
#include "widgets/calls/call_ring_window.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <utility>

namespace tolvik {
namespace {

void ringLayerTrace(const QString& feature, const QString& message, const QString& callId, Json fields = Json::object())
{
    CallTraceOptions options;
    options.callId = callId;
    options.fields = std::move(fields);
    traceCallStep(feature, message, std::move(options));
}

} // namespace

RingWindowCallKit::RingWindowCallKit(Ports ports) : _ports(std::move(ports)) {}

CallRingWindow* RingWindowCallKit::window() const
{
    return _window.data();
}

RingWindowCallKit::~RingWindowCallKit()
{
    _timeout.cancel();
    // Widgets go before the application does; after it, leaving them is all that is safe.
    if (QCoreApplication::instance())
        delete _window.data();
}

QString RingWindowCallKit::canonicalKey(const QString& callKey)
{
    return CallId::canonical(callKey.trimmed().toLower());
}

int RingWindowCallKit::notificationIdFor(const QString& callKey)
{
    const QByteArray digest
        = QCryptographicHash::hash(("call:" + canonicalKey(callKey)).toUtf8(), QCryptographicHash::Sha1);
    const quint32 value = (quint32(uchar(digest[0])) << 24) | (quint32(uchar(digest[1])) << 16)
                          | (quint32(uchar(digest[2])) << 8) | quint32(uchar(digest[3]));
    // Positive and never 0.
    return int(value & 0x3FFFFFFF) | 1;
}

std::optional<QString> RingWindowCallKit::ringingKey() const
{
    return _ring ? std::optional<QString>(_ring->key) : std::nullopt;
}

std::optional<bool> RingWindowCallKit::muteMark(const QString& callKitId) const
{
    const auto it = _muteMarks.constFind(canonicalKey(callKitId));
    return it == _muteMarks.cend() ? std::nullopt : std::optional<bool>(*it);
}

QCoro::Task<void> RingWindowCallKit::initialize()
{
    co_return;
}

QCoro::Task<void> RingWindowCallKit::showIncomingCall(QString callerAvatar, QString callTitle, QString callerName,
                                                      Json data, bool video, QString callKey,
                                                      std::optional<QString> workspaceLabel)
{
    CallShownRegistry::markShown(_ports.preferences, callKey, _ports.clock.now().millis());
    if (_ports.noteRingShown)
        _ports.noteRingShown(JsonRead::text(data, "session_id").value_or(callKey));
    const QString display = ringDisplayName(callerName, callTitle, workspaceLabel);
    // One ring at a time: a new one replaces what rang before.
    if (_ring && _ring->canonical != canonicalKey(callKey))
        hideRing();
    _ring = Ring{callKey,
                 canonicalKey(callKey),
                 data,
                 video,
                 callerName,
                 JsonRead::text(data, "caller_id").value_or(QString()),
                 callerAvatar};
    if (!_window) {
        _window = new CallRingWindow();
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, _window.data(),
                         &QObject::deleteLater);
        _window->setAttribute(Qt::WA_DeleteOnClose, false);
        QObject::connect(_window.data(), &CallRingWindow::acceptRequested, _window.data(),
                         [this](bool withVideo) { act(QStringLiteral("answer"), withVideo); });
        QObject::connect(_window.data(), &CallRingWindow::declineRequested, _window.data(),
                         [this] { act(QStringLiteral("end"), false); });
    }
    _window->setRing({callKey, display, callerName, _ring->callerId, callerAvatar, video});
    _window->placeOnScreen();
    _window->show();
    _window->raise();
    _timeout.cancel();
    _timeout = _ports.scheduler.singleShot(kRingDurationMs, [this, key = callKey] {
        if (_ring && _ring->canonical == canonicalKey(key)) {
            ringLayerTrace(QStringLiteral("missed"), QStringLiteral("the ring window timed out"), key);
            hideRing();
        }
    });
    ringLayerTrace(QStringLiteral("ring"), QStringLiteral("ring window shown"), callKey);
    if (DesktopNotifications* notifications = _ports.notifications) {
        DesktopNotificationRequest request;
        request.id = notificationIdFor(callKey);
        request.title = QStringLiteral("Incoming Call");
        request.body = display;
        request.payload = QString::fromLatin1(kPayloadPrefix) + canonicalKey(callKey);
        request.category = QStringLiteral("call.incoming");
        try {
            co_await notifications->show(std::move(request));
        } catch (...) {
            Json fields = Json::object();
            fields["detail"] = exceptionText(std::current_exception()).toStdString();
            ringLayerTrace(QStringLiteral("ring"), QStringLiteral("the ring notification was refused"), callKey,
                           std::move(fields));
        }
    }
}

void RingWindowCallKit::act(const QString& verb, bool withVideo)
{
    if (!_ring)
        return;
    const Ring ring = *_ring;
    hideRing();
    Json action = Json::object();
    action["action"] = verb.toStdString();
    action["uuid"] = ring.key.toStdString();
    action["session_id"] = JsonRead::text(ring.data, "session_id").value_or(ring.key).toStdString();
    if (verb == u"answer") {
        action["call_type"] = withVideo ? "video" : "voice";
        action["caller_name"] = ring.callerName.toStdString();
        if (!ring.callerId.isEmpty())
            action["caller_id"] = ring.callerId.toStdString();
        if (!ring.avatar.isEmpty())
            action["caller_avatar_url"] = ring.avatar.toStdString();
    }
    if (_ports.onAction)
        _ports.onAction(std::move(action));
}

void RingWindowCallKit::hideRing()
{
    _timeout.cancel();
    if (!_ring)
        return;
    const QString key = _ring->key;
    _ring.reset();
    if (_window)
        _window->hide();
    if (DesktopNotifications* notifications = _ports.notifications)
        spawn(notifications->cancel(notificationIdFor(key)), "take the ring notification down");
}

QCoro::Task<void> RingWindowCallKit::applyCallKitMute(QString callKitId, bool muted)
{
    const QString id = canonicalKey(callKitId);
    if (!id.isEmpty())
        _muteMarks.insert(id, muted);
    co_return;
}

QCoro::Task<void> RingWindowCallKit::dismissLocally(QString callKey)
{
    const QString id = canonicalKey(callKey);
    _muteMarks.remove(id);
    if (_videoRequest == id)
        _videoRequest.reset();
    if (!id.isEmpty() && _ring && _ring->canonical == id)
        hideRing();
    co_return;
}

QCoro::Task<void> RingWindowCallKit::declineFromSystemUi(QString callId)
{
    if (!_ports.sendDecline)
        co_return;
    try {
        co_await _ports.sendDecline(callId);
    } catch (...) {
        CallTraceOptions options;
        options.callId = callId;
        options.step = QStringLiteral("decline_write_failed");
        options.fields["detail"] = exceptionText(std::current_exception()).toStdString();
        traceCallStep(QStringLiteral("decline"), QStringLiteral("the decline never reached the backend"), std::move(options));
    }
}

bool RingWindowCallKit::handleChannelEvent(const QString& method, const Json& arguments)
{
    if (method == u"callKitAudioActivated" || method == u"callKitAudioDeactivated")
        return true;
    if (method == u"callKitVideoRequested") {
        const std::optional<QString> uuid = JsonRead::text(arguments, "uuid");
        CallTraceOptions options;
        options.callId = uuid.value_or(QString());
        options.step = QStringLiteral("callkit_video_requested");
        options.fields["named"] = uuid.has_value();
        options.fields["screen_synced"] = false;
        traceCallStep(QStringLiteral("media"), QStringLiteral("the system call screen asked for video"), std::move(options));
        _videoRequest = canonicalKey(uuid.value_or(QString()));
        return true;
    }
    return false;
}

bool RingWindowCallKit::handleNotificationResponse(const DesktopNotificationResponse& response)
{
    const QString prefix = QString::fromLatin1(kPayloadPrefix);
    if (!response.payload.startsWith(prefix))
        return false;
    const QString id = response.payload.mid(prefix.size());
    // A response to a ring that is no longer up changes nothing.
    if (!_ring || _ring->canonical != id || response.dismissed)
        return true;
    if (response.actionId == u"accept")
        act(QStringLiteral("answer"), _ring->video);
    else if (response.actionId == u"decline")
        act(QStringLiteral("end"), false);
    else if (_ports.wakeWindow)
        _ports.wakeWindow();
    return true;
}

} // namespace tolvik
