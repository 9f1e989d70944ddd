// Desktop notifications of messages, as the desktop's notification server hears them: a listener
// on the run's own session bus serves org.freedesktop.Notifications and records every Notify.
// On a real X desktop, Ada writes the demo user in their direct chat while another window is in
// front: one Notify names Ada and carries the text. A mention in "Launch", open in the active
// window, gives none (only its sound), nor does a mention in "General" once the demo user has
// muted it from the app; each is judged once a later direct message's Notify came, which the
// server sends after it.
#include "journeys.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "chat/chat_service.h"
#include "dev_backend.h"
#include "json_util.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/rooms/chat_row_calls.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QPointer>

#include <memory>
#include <optional>

#if TOLVIK_TOUR_HAS_XCB
#include "x_desktop_kit.h"
#endif

namespace {

constexpr int kMessageAlertsCapMs = 15000;
const QString kMessageAlertsJourney = QStringLiteral("message-alerts");

// What the desktop's notification server is asked, recorded; every call is answered as a server
// showing bodies and actions would.
class MessageAlertsServer final : public QDBusVirtualObject
{
public:
    struct Notified
    {
        QString summary;
        QString body;
    };

    QList<Notified> notified;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        QDBusMessage reply;
        if (member == QLatin1String("Notify")) {
            const QList<QVariant> arguments = message.arguments();
            notified.append({arguments.value(3).toString(), arguments.value(4).toString()});
            reply = message.createReply(QVariant::fromValue(uint(100 + notified.size())));
        } else if (member == QLatin1String("GetCapabilities")) {
            reply = message.createReply(QVariant(QStringList{QStringLiteral("body"), QStringLiteral("actions")}));
        } else if (member == QLatin1String("GetServerInformation")) {
            reply = message.createReply(QList<QVariant>{QStringLiteral("tolvik-tour"), QStringLiteral("tolvik"),
                                                        QStringLiteral("1"), QStringLiteral("1.2")});
        } else if (member == QLatin1String("CloseNotification")) {
            reply = message.createReply();
        } else {
            return false;
        }
        connection.send(reply);
        return true;
    }
};

QString messageAlertsSaid(const MessageAlertsServer& server)
{
    QStringList said;
    for (const MessageAlertsServer::Notified& n : server.notified)
        said << QStringLiteral("\"%1\" / \"%2\"").arg(n.summary, n.body);
    return said.isEmpty() ? QStringLiteral("none") : said.join(QStringLiteral(", "));
}

// Ada's message in a room, as her client sends it.
void messageAlertsSend(TourContext& context, const QString& adaId, const QString& roomId, const QString& text)
{
    using tolvik::devbackend::Json;
    const Json message{{"id", tolvik::devbackend::toStd(tolvik::devbackend::newUuid())},
                       {"room_id", tolvik::devbackend::toStd(roomId)},
                       {"content", tolvik::devbackend::toStd(text)},
                       {"message_type", "text"}};
    context.backend->chat().send(adaId, message, QString());
}

} // namespace

QCoro::Task<bool> journeyMessageAlerts(TourContext& context)
{
    const QString journey = kMessageAlertsJourney;
#if !TOLVIK_TOUR_HAS_XCB
    co_return tourFail(context, journey, QStringLiteral("message-alerts-start"),
                       QStringLiteral("this tour was built without xcb, which the journey's desktop needs"));
#else
    // The desktop's notification server, on the run's own bus.
    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                                        QStringLiteral("tolvik-tour-notifications"));
    auto server = std::make_unique<MessageAlertsServer>();
    // The private connection is closed however the journey ends.
    const std::shared_ptr<void> closing(nullptr, [](void*) {
        QDBusConnection::disconnectFromBus(QStringLiteral("tolvik-tour-notifications"));
    });
    if (!bus.isConnected() || !bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), server.get())
        || !bus.registerService(QStringLiteral("org.freedesktop.Notifications")))
        co_return tourFail(context, journey, QStringLiteral("message-alerts-start"),
                           QStringLiteral("no notification server could be served on the run's session bus"));

    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state ? state->read(tolvik::authProvider).state().user : std::nullopt;
    tolvik::AccountSession* session = state ? tolvik::sessionOf(*state) : nullptr;
    if (!user || !session || !context.backend)
        co_return tourFail(context, journey, QStringLiteral("message-alerts-start"), QStringLiteral("nobody is signed in"));
    tolvik::devbackend::Store& store = context.backend->store();
    const std::optional<tolvik::devbackend::UserRecord> ada = store.userByEmail(QStringLiteral("ada@tolvik.local"));
    std::optional<tolvik::devbackend::RoomRecord> direct;
    if (ada)
        for (const tolvik::devbackend::RoomRecord& room : store.roomsOfUser(user->id))
            if (room.type == QLatin1String("direct") && store.participants(room.id).contains(ada->id))
                direct = room;
    const std::optional<TourRoom> launch = tourDemoRoom(context, journey, QStringLiteral("Launch"));
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!ada || !direct || !launch || !general)
        co_return tourFail(context, journey, QStringLiteral("message-alerts-start"),
                           QStringLiteral("the demo seed has no Ada, no direct chat with her, or no Launch or General"));
    const QString mention = QStringLiteral("@[user:%1:%2] ").arg(user->id, user->displayName);
    TourXDesk desk;
    QPointer<tolvik::MainWindow> window(context.application->mainWindow());
    if (!desk.ok() || !window)
        co_return tourFail(context, journey, QStringLiteral("message-alerts-start"), QStringLiteral("no X desktop"));
    const xcb_window_t windowId = xcb_window_t(window->winId());
    const MessageAlertsServer* heard = server.get();
    const auto sentinel = [&context, &ada, &direct, heard](const QString& text) -> QCoro::Task<bool> {
        const qsizetype before = heard->notified.size();
        messageAlertsSend(context, ada->id, direct->id, text);
        co_return co_await tourWaitUntil([heard, before] { return heard->notified.size() > before; },
                                         kMessageAlertsCapMs);
    };

    // Launch open in the active window: Ada's mention there is read as it comes.
    auto opened = tourOpenRoom(context, launch->id, launch->teamId, QStringLiteral("message-alerts-launch"));
    if (!co_await std::move(opened))
        co_return false;
    desk.activate(windowId);
    auto active = tourWaitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
                                kMessageAlertsCapMs);
    if (!co_await std::move(active))
        co_return tourFail(context, journey, QStringLiteral("message-alerts-active"),
                           QStringLiteral("the main window did not become the active one"));
    const QString onScreen = QStringLiteral("Launch notes are in the drive");
    messageAlertsSend(context, ada->id, launch->id, mention + onScreen);
    const QString first = QStringLiteral("Are you around for the review?");
    if (!co_await sentinel(first))
        co_return tourFail(context, journey, QStringLiteral("message-alerts-beside"),
                           QStringLiteral("Ada's direct message, while Launch was on screen, reached no Notify"));
    if (server->notified.size() != 1 || server->notified.front().body != first)
        co_return tourFail(context, journey, QStringLiteral("message-alerts-on-screen"),
                           QStringLiteral("with Launch on screen the server was asked %1").arg(messageAlertsSaid(*server)));
    tourPrint(QStringLiteral("   Launch on screen: no Notify for the mention there; the direct message's came"));

    // Another window in front: the demo's window is not active.
    const xcb_window_t other = desk.makeWindow(QByteArray("gedit\0Gedit\0", 12), "notes.txt - gedit", 300);
    desk.activate(other);
    auto inactive = tourWaitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; },
                                  kMessageAlertsCapMs);
    if (!co_await std::move(inactive))
        co_return tourFail(context, journey, QStringLiteral("message-alerts-inactive"),
                           QStringLiteral("the main window stayed active behind another window"));
    server->notified.clear();
    const QString away = QStringLiteral("The build is green, shipping at five");
    if (!co_await sentinel(away))
        co_return tourFail(context, journey, QStringLiteral("message-alerts-away"),
                           QStringLiteral("Ada's direct message reached no Notify while the window was not active"));
    {
        auto settle = tourSettle(context);
        co_await std::move(settle);
    }
    const bool named = server->notified.size() == 1 && server->notified.front().summary.contains(QStringLiteral("Ada"))
                       && server->notified.front().body == away;
    if (!named)
        co_return tourFail(context, journey, QStringLiteral("message-alerts-away"),
                           QStringLiteral("for one direct message from Ada the server was asked %1")
                               .arg(messageAlertsSaid(*server)));
    tourPrint(QStringLiteral("   window not active: one Notify, %1").arg(messageAlertsSaid(*server)));

    // General muted from the app: a mention there is not told.
    const std::shared_ptr<const tolvik::ChatRowCalls> calls = tolvik::ChatRowCalls::over(session);
    if (!calls)
        co_return tourFail(context, journey, QStringLiteral("message-alerts-mute"), QStringLiteral("no chat of the session"));
    auto muting = calls->setMuted(general->id, true);
    co_await std::move(muting);
    const QString generalId = general->id;
    const QString userId = user->id;
    auto muted = tourWaitUntil(
        [&store, generalId, userId] { return store.roomSeat(generalId, userId).value("is_muted", false) == true; },
        kMessageAlertsCapMs);
    if (!co_await std::move(muted))
        co_return tourFail(context, journey, QStringLiteral("message-alerts-mute"),
                           QStringLiteral("muting General from the app did not reach the stand-in"));
    server->notified.clear();
    messageAlertsSend(context, ada->id, general->id, mention + QStringLiteral("lunch at noon?"));
    const QString after = QStringLiteral("Also, the slides are up");
    if (!co_await sentinel(after))
        co_return tourFail(context, journey, QStringLiteral("message-alerts-muted"),
                           QStringLiteral("Ada's direct message after the muted room's reached no Notify"));
    if (server->notified.size() != 1 || server->notified.front().body != after)
        co_return tourFail(context, journey, QStringLiteral("message-alerts-muted"),
                           QStringLiteral("with General muted the server was asked %1").arg(messageAlertsSaid(*server)));
    tourPrint(QStringLiteral("   General muted: no Notify for the mention there"));
    desk.destroy(other);
    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    co_return true;
#endif
}
