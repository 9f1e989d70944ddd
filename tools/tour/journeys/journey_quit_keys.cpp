// Quit with Ctrl+Q with tracking on: the question answered Quit, and the app ends within 3 s with
// the tracker's last post on the stand-in.
#include "tracker_journey_kit.h"

QCoro::Task<bool> journeyQuitKeys(TourContext& context)
{
    const QString journey = QStringLiteral("quit-keys");
    auto on = trackerJourneyTrackingOn(context, journey);
    if (!co_await std::move(on))
        co_return false;
    QPointer<QWidget> window = context.application->mainWindow();
    auto asked = std::make_shared<QElapsedTimer>();
    quitJourneyExpectEnd(context, journey, asked);
    window->activateWindow();
    QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    auto confirmed = quitJourneyConfirm(context, journey, asked);
    if (!co_await std::move(confirmed))
        co_return false;
    co_return co_await quitJourneyAwaitEnd(context, journey);
}
