// Closing the main window with tracking on (the window manager's close): no question, and the app
// ends within 3 s with the tracker's last post on the stand-in.
#include "tracker_journey_kit.h"

#include <QWindow>

QCoro::Task<bool> journeyQuitClose(TourContext& context)
{
    const QString journey = QStringLiteral("quit-close");
    auto on = trackerJourneyTrackingOn(context, journey);
    if (!co_await std::move(on))
        co_return false;
    QPointer<QWidget> window = context.application->mainWindow();
    auto asked = std::make_shared<QElapsedTimer>();
    quitJourneyExpectEnd(context, journey, asked);
    asked->start();
    // As the window manager asks: through the platform window.
    window->windowHandle()->close();
    co_return co_await quitJourneyAwaitEnd(context, journey);
}
