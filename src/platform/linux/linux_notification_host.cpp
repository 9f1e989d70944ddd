#include "platform/linux/linux_notification_host.h"

#include <nlohmann/json.hpp>
#include <qcoro/qcorosignal.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <utility>

namespace tolvik {

Q_LOGGING_CATEGORY(lcLinuxNotificationHost, "tolvik.platform.notifications")

namespace {

const QString kFdoService = QStringLiteral("org.freedesktop.Notifications");
const QString kFdoPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kFdoInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kLinuxNotificationsChannel = QStringLiteral("tolvik/notifications");
constexpr int kFdoCallTimeoutMs = 5000;

QString linuxNotificationText(const Json& value, const char* key)
{
    const auto it = value.is_object() ? value.find(key) : value.end();
    return it != value.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::optional<QString> linuxNotificationOptional(const Json& value, const char* key)
{
    const auto it = value.is_object() ? value.find(key) : value.end();
    if (it == value.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

void linuxNotificationLogUnavailable(const QString& message)
{
    qCInfo(lcLinuxNotificationHost) << "no desktop notification server:" << message;
}

uchar linuxNotificationUrgency(const QString& interruption)
{
    if (interruption == u"time-sensitive")
        return 2;
    if (interruption == u"passive")
        return 0;
    return 1;
}

QDBusMessage linuxNotificationCall(const QString& method)
{
    return QDBusMessage::createMethodCall(kFdoService, kFdoPath, kFdoInterface, method);
}

// Built outside the coroutine: GCC mishandles initializer lists held in coroutine frames.
QDBusMessage linuxNotificationNotifyCall(const QStringList& caps, const QString& category, uint replaces,
                                         const QString& title, QString body, const QString& interruption, bool sound)
{
    // The summary is always plain text; the body is markup where the server says so.
    if (caps.contains(QStringLiteral("body-markup")))
        body = body.toHtmlEscaped();
    QStringList actions{QStringLiteral("default"), QStringLiteral("Open")};
    if (category == u"CHAT_REPLY") {
        actions << QStringLiteral("mark_as_read") << QStringLiteral("Mark as read") << QStringLiteral("mute")
                << QStringLiteral("Mute");
        // Without a reply field in the banner, "reply" asks in a window of ours.
        if (caps.contains(QStringLiteral("inline-reply")))
            actions << QStringLiteral("inline-reply") << QStringLiteral("Reply");
        else
            actions << QStringLiteral("reply") << QStringLiteral("Reply");
    }
    // The tracker's never-track notice is confirmed or changed from the banner; a server without
    // actions shows it bare, and a click on it opens the settings.
    if (category == u"TRACKER_NEVER" && caps.contains(QStringLiteral("actions")))
        actions << QStringLiteral("tracker_never_confirm") << QStringLiteral("Confirm")
                << QStringLiteral("tracker_never_change") << QStringLiteral("Change");
    // An incoming call is answered or declined from the banner, and stays until it is.
    const bool incomingCall = category == u"call.incoming";
    if (incomingCall)
        actions << QStringLiteral("accept") << QStringLiteral("Accept") << QStringLiteral("decline")
                << QStringLiteral("Decline");
    QVariantMap hints;
    hints.insert(QStringLiteral("category"),
                 category == u"CHAT_REPLY" ? QStringLiteral("im.received")
                 : incomingCall            ? QStringLiteral("call.incoming")
                                           : QStringLiteral("x-tolvik.alert"));
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(incomingCall ? uchar(2) : linuxNotificationUrgency(interruption)));
    if (sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(LinuxNotificationHost::kDesktopEntry));
    QDBusMessage call = linuxNotificationCall(QStringLiteral("Notify"));
    call << QStringLiteral("Tolvik") << replaces << QString() << title << body << actions << hints << int(-1);
    return call;
}

// The reply of one call; an error message when the server is missing or fails.
QCoro::Task<QDBusMessage> linuxNotificationAsk(QDBusConnection bus, QDBusMessage call)
{
    const std::unique_ptr<QDBusPendingCallWatcher> watcher(
        new QDBusPendingCallWatcher(bus.asyncCall(call, kFdoCallTimeoutMs)));
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher->reply();
    co_return reply;
}

bool linuxNotificationFailed(const QDBusMessage& reply)
{
    return reply.type() != QDBusMessage::ReplyMessage;
}

QStringList linuxNotificationStrings(const QDBusMessage& reply)
{
    return reply.arguments().isEmpty() ? QStringList() : reply.arguments().front().toStringList();
}

} // namespace

LinuxNotificationHost::LinuxNotificationHost(QDBusConnection bus, QObject* parent) : QObject(parent), _bus(std::move(bus))
{
    listen();
}

LinuxNotificationHost::LinuxNotificationHost(SessionBusOnFirstUse, QObject* parent)
    : QObject(parent), _bus(QString()), _busOnFirstUse(true)
{
}

LinuxNotificationHost::~LinuxNotificationHost() = default;

LinuxNotificationHost& LinuxNotificationHost::instance()
{
    // The session bus is joined when the first banner question comes, not while the app starts:
    // joining waits on the bus (or starts one), and its signals only matter for banners posted.
    static LinuxNotificationHost host{SessionBusOnFirstUse{}};
    return host;
}

QDBusConnection& LinuxNotificationHost::bus()
{
    if (_busOnFirstUse) {
        _busOnFirstUse = false;
        _bus = QDBusConnection::sessionBus();
        listen();
    }
    return _bus;
}

void LinuxNotificationHost::listen()
{
    if (!_bus.isConnected())
        return;
    _bus.connect(kFdoService, kFdoPath, kFdoInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onClosed(uint, uint)));
    _bus.connect(kFdoService, kFdoPath, kFdoInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    _bus.connect(kFdoService, kFdoPath, kFdoInterface, QStringLiteral("NotificationReplied"), this,
                 SLOT(onReplied(uint, QString)));
}

bool LinuxNotificationHost::handles(const QString& method)
{
    return method == u"postAlert" || method == u"deliveredRoomIds" || method == u"clearForRoom"
           || method == u"appReady";
}

QCoro::Task<QStringList> LinuxNotificationHost::capabilities()
{
    // Copied: co_return would move the kept list out.
    if (_capabilities) {
        QStringList kept = *_capabilities;
        co_return kept;
    }
    const QDBusMessage reply = co_await linuxNotificationAsk(bus(), linuxNotificationCall(QStringLiteral("GetCapabilities")));
    if (linuxNotificationFailed(reply))
        co_return QStringList();
    const QStringList answer = linuxNotificationStrings(reply);
    _capabilities = answer;
    co_return answer;
}

QCoro::Task<void> LinuxNotificationHost::notify(int id, Banner banner, QString title, QString body,
                                                QString interruption, bool sound)
{
    const QStringList caps = co_await capabilities();
    const uint replaces = _banners.contains(id) ? _banners.value(id).serverId : 0;
    const QDBusMessage call =
        linuxNotificationNotifyCall(caps, banner.category, replaces, title, body, interruption, sound);
    const QDBusMessage reply = co_await linuxNotificationAsk(bus(), call);
    if (linuxNotificationFailed(reply) || reply.arguments().isEmpty()) {
        if (!_loggedUnavailable) {
            linuxNotificationLogUnavailable(reply.errorMessage());
            _loggedUnavailable = true;
        }
        throw HostChannelError(QStringLiteral("unavailable"), QStringLiteral("no notification server"));
    }
    banner.serverId = reply.arguments().front().toUInt();
    if (replaces != 0 && replaces != banner.serverId)
        _idsByServerId.remove(replaces);
    _idsByServerId.insert(banner.serverId, id);
    _banners.insert(id, banner);
    _delivered.insert(id);
}

QCoro::Task<Json> LinuxNotificationHost::handle(QString method, Json args)
{
    if (method == u"postAlert") {
        bool ok = false;
        const int id = linuxNotificationText(args, "id").toInt(&ok);
        if (!ok)
            throw HostChannelError(QStringLiteral("bad_args"), QStringLiteral("postAlert without an id"));
        const Json info = args.is_object() && args.contains("info") ? args["info"] : Json::object();
        Banner banner;
        banner.payload = linuxNotificationText(info, "payload");
        banner.category = linuxNotificationText(args, "category");
        banner.groupKey = linuxNotificationText(args, "thread");
        if (banner.category == u"CHAT_REPLY")
            banner.roomId = linuxNotificationOptional(info, "room_id");
        if (const auto panel = linuxNotificationOptional(info, "panel_id"))
            banner.tag = QStringLiteral("panel-") + *panel;
        // Arguments are made before the wait: temporaries inside a co_await expression are not safe here.
        const QString title = linuxNotificationText(args, "title");
        const QString subtitle = linuxNotificationText(args, "subtitle");
        const QString text = linuxNotificationText(args, "body");
        const QString body = subtitle.isEmpty() ? text : QString(subtitle + QLatin1Char('\n') + text);
        const QString interruption = linuxNotificationText(args, "interruption");
        const auto soundValue = args.is_object() ? args.find("sound") : args.end();
        const bool sound = soundValue != args.end() && soundValue->is_boolean() && soundValue->get<bool>();
        co_await notify(id, banner, title, body, interruption, sound);
        co_return Json();
    }
    if (method == u"deliveredRoomIds") {
        QSet<QString> rooms;
        for (const int id : std::as_const(_delivered)) {
            if (const auto room = _banners.value(id).roomId)
                rooms.insert(*room);
        }
        Json out = Json::array();
        for (const QString& room : std::as_const(rooms))
            out.push_back(room.toStdString());
        co_return out;
    }
    // The app can take banner answers now: those that came while it started go to it.
    if (method == u"appReady") {
        deliverHeld();
        co_return Json();
    }
    if (method == u"clearForRoom") {
        const QString room = linuxNotificationText(args, "room_id");
        QList<int> ids;
        for (const int id : std::as_const(_delivered)) {
            if (_banners.value(id).roomId == room)
                ids << id;
        }
        for (const int id : ids)
            co_await close(id);
        co_return Json();
    }
    throw HostChannelNotImplementedError(kLinuxNotificationsChannel, method);
}

QCoro::Task<void> LinuxNotificationHost::initialize(ResponseHandler onResponse)
{
    if (onResponse)
        _onResponse = std::move(onResponse);
    deliverHeld();
    co_await capabilities();
}

QCoro::Task<bool> LinuxNotificationHost::requestPermissions()
{
    // The desktop asks nobody: a reachable server is a granted permission.
    const QDBusMessage reply = co_await linuxNotificationAsk(bus(), linuxNotificationCall(QStringLiteral("GetCapabilities")));
    co_return !linuxNotificationFailed(reply);
}

QCoro::Task<void> LinuxNotificationHost::show(DesktopNotificationRequest request)
{
    Banner banner;
    banner.payload = request.payload;
    banner.category = request.category;
    const QString interruption = QStringLiteral("active");
    co_await notify(request.id, banner, request.title, request.body, interruption, request.playSound);
}

QCoro::Task<void> LinuxNotificationHost::close(int id)
{
    const auto banner = _banners.constFind(id);
    if (banner == _banners.cend() || !_delivered.contains(id))
        co_return;
    QDBusMessage call = linuxNotificationCall(QStringLiteral("CloseNotification"));
    call << banner->serverId;
    co_await linuxNotificationAsk(bus(), call);
    // The server answers NotificationClosed too; forget it now either way.
    _delivered.remove(id);
}

QCoro::Task<void> LinuxNotificationHost::cancel(int id)
{
    co_await close(id);
}

QCoro::Task<QList<DeliveredNotification>> LinuxNotificationHost::delivered()
{
    QList<DeliveredNotification> out;
    for (const int id : std::as_const(_delivered)) {
        const Banner banner = _banners.value(id);
        out.append({id, banner.tag, banner.groupKey.isEmpty() ? std::nullopt : std::optional<QString>(banner.groupKey)});
    }
    co_return out;
}

QList<int> LinuxNotificationHost::deliveredIds() const
{
    return _delivered.values();
}

void LinuxNotificationHost::onClosed(uint serverId, uint reason)
{
    const auto id = _idsByServerId.constFind(serverId);
    if (id == _idsByServerId.cend())
        return;
    _delivered.remove(*id);
    // 2: the user closed it; expiry and our own closes are no swipe.
    if (reason == 2) {
        DesktopNotificationResponse response;
        response.id = *id;
        response.payload = _banners.value(*id).payload;
        response.dismissed = true;
        if (_onResponse)
            _onResponse(response);
        else
            hold(response);
    }
}

void LinuxNotificationHost::hold(DesktopNotificationResponse response)
{
    while (_held.size() >= kHeldResponses)
        _held.removeFirst();
    _held.append(std::move(response));
}

void LinuxNotificationHost::deliverHeld()
{
    if (!_onResponse)
        return;
    // Oldest first; one answered may post or cancel banners, so the list is taken first.
    const QList<DesktopNotificationResponse> held = std::exchange(_held, {});
    for (const DesktopNotificationResponse& response : held)
        _onResponse(response);
}

void LinuxNotificationHost::respond(uint serverId, const QString& action, std::optional<QString> input)
{
    const auto id = _idsByServerId.constFind(serverId);
    if (id == _idsByServerId.cend())
        return;
    DesktopNotificationResponse response;
    response.id = *id;
    response.actionId = action == u"default" ? QString() : action;
    response.input = std::move(input);
    response.payload = _banners.value(*id).payload;
    if (_onResponse)
        _onResponse(response);
    else
        hold(std::move(response));
}

void LinuxNotificationHost::onActionInvoked(uint serverId, const QString& action)
{
    if (action == u"inline-reply")
        return; // the typed text comes with NotificationReplied
    respond(serverId, action, std::nullopt);
}

void LinuxNotificationHost::onReplied(uint serverId, const QString& text)
{
    respond(serverId, QStringLiteral("inline-reply"), text);
}

} // namespace tolvik
