// Quit from the tray with tracking on: the tray's "Quit Tolvik", the question answered Quit, and
// the app ends within 3 s with the tracker's last post on the stand-in.
#include "tracker_journey_kit.h"

#include "app_bootstrap/tray/system_tray.h"
#include "utils/async/spawn.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

QAction* journeyQuitTrayRow()
{
    for (QMenu* menu : qApp->findChildren<QMenu*>(QStringLiteral("trayMenu")))
        for (QAction* action : menu->actions())
            if (action->text() == QLatin1String("Quit Tolvik"))
                return action;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->objectName() == QLatin1String("trayMenu"))
            for (QAction* action : menu->actions())
                if (action->text() == QLatin1String("Quit Tolvik"))
                    return action;
    return nullptr;
}

} // namespace

QCoro::Task<bool> journeyQuitTray(TourContext& context)
{
    const QString journey = QStringLiteral("quit-tray");
    auto on = trackerJourneyTrackingOn(context, journey);
    if (!co_await std::move(on))
        co_return false;
    auto* tray = qApp->findChild<tolvik::SystemTray*>(QStringLiteral("system_tray"), Qt::FindDirectChildrenOnly);
    if (!tray)
        co_return tourFail(context, journey, journey, QStringLiteral("no tray"));
    auto asked = std::make_shared<QElapsedTimer>();
    quitJourneyExpectEnd(context, journey, asked);
    // Offscreen there is no system tray, so its menu has no rows: the row's own handler then.
    if (QAction* row = journeyQuitTrayRow())
        row->trigger();
    else if (QSystemTrayIcon::isSystemTrayAvailable())
        co_return tourFail(context, journey, journey, QStringLiteral("the tray has no Quit Tolvik row"));
    else
        tolvik::spawn(tray->quitFromTray(), "quit journey: the tray's Quit");
    auto confirmed = quitJourneyConfirm(context, journey, asked);
    if (!co_await std::move(confirmed))
        co_return false;
    co_return co_await quitJourneyAwaitEnd(context, journey);
}
