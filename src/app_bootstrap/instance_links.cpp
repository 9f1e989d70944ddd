#include "app_bootstrap/instance_links.h"

#include "app_bootstrap/startup/incoming_links.h"
#include "app_bootstrap/startup/launch_options.h"
#include "app_bootstrap/notification_channel.h"
#include "app_bootstrap/startup/single_instance_guard.h"
#include "models/sharing/shared_item.h"
#include "utils/async/spawn.h"

#include <QDir>

#include <QWidget>

namespace tolvik {

void deliverOpenChat(const QString& chatId)
{
    spawn(NotificationChannel::instance().deliver(QStringLiteral("handleIntentOpenChat"),
                                                  Json{{"chatId", chatId.toStdString()}}),
          "opening a chat from the command line");
}

std::unique_ptr<SingleInstanceGuard> installSingleInstance(const LaunchOptions& options,
                                                           std::function<QWidget*()> window, bool* forwarded)
{
    *forwarded = false;
    if (options.mode != LaunchOptions::Mode::Run || options.firstFrameProbe || options.idleProbe)
        return nullptr;
    auto guard = std::make_unique<SingleInstanceGuard>();
    // The running app has another working folder: paths go over whole.
    const QStringList share = absoluteShareArguments(options.share, QDir::currentPath());
    if (guard->claim(options.links, 1000, share, options.openChat) == SingleInstanceGuard::Role::Forwarded) {
        *forwarded = true;
        return nullptr;
    }
    for (const QString& link : options.links)
        IncomingLinks::instance().deliver(link);
    IncomingLinks::instance().deliverShare(share);
    // Held by the early channel handler until the signed-in app can open it.
    if (options.openChat)
        deliverOpenChat(*options.openChat);
    QObject::connect(guard.get(), &SingleInstanceGuard::openChatReceived, guard.get(), [](const QString& chatId) {
        deliverOpenChat(chatId);
    });
    QObject::connect(guard.get(), &SingleInstanceGuard::shareReceived, guard.get(), [](const QStringList& arguments) {
        IncomingLinks::instance().deliverShare(arguments);
    });
    QObject::connect(guard.get(), &SingleInstanceGuard::linksReceived, guard.get(), [](const QStringList& links) {
        for (const QString& link : links)
            IncomingLinks::instance().deliver(link);
    });
    QObject::connect(guard.get(), &SingleInstanceGuard::activationRequested, guard.get(), [window = std::move(window)] {
        QWidget* w = window ? window() : nullptr;
        if (!w)
            return;
        w->show();
        w->raise();
        w->activateWindow();
    });
    return guard;
}

} // namespace tolvik
