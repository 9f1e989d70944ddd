// The small meeting window: while General is being recorded, the room header's "Open in a small
// window" turns the app into a 390 x 700 window showing the room as on a phone; the header's "Open
// in the full app" gives the window its size back. Both are clicked as a person would.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/meetings/meeting_capture_service.h"
#include "services/meetings/meeting_live_service.h"
#include "services/session/account_session.h"

#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_header_area.h"
#include "screens/chat/views/room/chat_header.h"

#include <QPointer>
#include <QTest>

namespace {

// The recorded room's page is on show, in phone form: its header is visible.
bool journeyMeetingWindowRoomShown(QWidget* window)
{
    for (tolvik::ChatDetailScreen* screen : window->findChildren<tolvik::ChatDetailScreen*>())
        if (screen->isVisible() && screen->headerArea().header() && screen->headerArea().header()->isVisible())
            return true;
    return false;
}

} // namespace

QCoro::Task<bool> journeyMeetingWindow(TourContext& context)
{
    const QString journey = QStringLiteral("meeting-window");
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("meeting-window-room"));
    if (!co_await std::move(opened))
        co_return false;
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::AccountSession* session = state ? tolvik::sessionOf(*state) : nullptr;
    if (!window || !session)
        co_return tourFail(context, journey, QStringLiteral("meeting-window-session"), QStringLiteral("nobody signed in"));
    const QSize full = window->size();

    // A recording of General as the host reports one, its room known.
    tolvik::MeetingCaptureService& capture = tolvik::MeetingCaptureService::of(*session);
    tolvik::LiveCapture recording;
    recording.recordingId = QStringLiteral("tour-recording");
    recording.roomId = general->id;
    recording.title = QStringLiteral("Weekly sync");
    capture.setLiveCapture(recording);

    QPointer<QWidget> toSmall;
    auto offered = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-window-offered"),
        [window, &toSmall] {
            toSmall = window ? tourVisibleChild(window, QStringLiteral("meeting-window-small")) : nullptr;
            return !toSmall.isNull();
        },
        QStringLiteral("the recorded room's header never offered the small window"));
    if (!co_await std::move(offered) || !toSmall) {
        capture.setLiveCapture(std::nullopt);
        co_return false;
    }
    QTest::mouseClick(toSmall, Qt::LeftButton, {}, toSmall->rect().center());

    auto small = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-window-small"),
        [window] { return window && window->width() < 768 && window->height() <= 700 && journeyMeetingWindowRoomShown(window); },
        QStringLiteral("the app never became the small meeting window"));
    const bool shrank = co_await std::move(small);

    QPointer<QWidget> toFull;
    auto fullOffered = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-window-full-offered"),
        [window, &toFull] {
            toFull = window ? tourVisibleChild(window, QStringLiteral("meeting-window-full-app")) : nullptr;
            return !toFull.isNull();
        },
        QStringLiteral("the small window's header never offered the full app"));
    const bool offeredBack = co_await std::move(fullOffered) && toFull;
    if (offeredBack)
        QTest::mouseClick(toFull, Qt::LeftButton, {}, toFull->rect().center());
    else
        tolvik::MeetingLiveService::of(*session).setSmallWindow(false);
    auto back = tourCaptureWhen(
        context, journey, QStringLiteral("meeting-window-full"),
        [window, full] { return window && window->size() == full; },
        QStringLiteral("the full window never came back"));
    const bool restored = co_await std::move(back);
    capture.setLiveCapture(std::nullopt);
    co_return shrank && offeredBack && restored;
}
