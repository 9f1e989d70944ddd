// A call placed from General's header: the call page over the window, its people panel opened
// from the dock and closed by Escape, minimised to its pill, then left from the pill.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "screens/calls/call_page.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/call_page_pill.h"
#include "widgets/calls/call_side_panel.h"
#include "widgets/calls/call_page_view.h"
#include "widgets/ui/controls/app_button.h"

#include <QPointer>
#include <QTest>

namespace {

constexpr int kJourneyCallsCapMs = 10000;

tolvik::CallPage* journeyCallsPage(QWidget* window)
{
    return qobject_cast<tolvik::CallPage*>(tourVisibleChild(window, QStringLiteral("callPage")));
}

tolvik::CallPagePill* journeyCallsPill(QWidget* window)
{
    return qobject_cast<tolvik::CallPagePill*>(tourVisibleChild(window, QStringLiteral("callPagePill")));
}

void journeyCallsClick(QWidget* target)
{
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
}

} // namespace

QCoro::Task<bool> journeyCalls(TourContext& context)
{
    const QString journey = QStringLiteral("calls");
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("calls-general"));
    if (!co_await std::move(opened))
        co_return false;
    QWidget* window = context.application->mainWindow();

    QWidget* call = tourVisibleChild(window, QStringLiteral("chat_header_call"));
    if (!call)
        co_return tourFail(context, journey, QStringLiteral("calls-no-button"), QStringLiteral("General's header offers no call"));
    journeyCallsClick(call);
    auto shown = tourCaptureWhen(context, journey, QStringLiteral("calls-page"),
                                 [window] { return journeyCallsPage(window) != nullptr; },
                                 QStringLiteral("the call page did not cover the window"));
    if (!co_await std::move(shown))
        co_return false;

    QPointer<tolvik::CallPage> page(journeyCallsPage(window));
    if (!page)
        co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the call page went away"));
    journeyCallsClick(page->view()->controls()->peopleButton());
    auto people = tourCaptureWhen(
        context, journey, QStringLiteral("calls-people"),
        [page] { return page && page->sidePanel() && page->sidePanel()->isVisible(); },
        QStringLiteral("the dock's people button opened no panel beside the call"));
    if (!co_await std::move(people))
        co_return false;
    if (!page)
        co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the call page went away"));
    QTest::keyClick(page, Qt::Key_Escape);
    auto closed = tourCaptureWhen(
        context, journey, QStringLiteral("calls-people-closed"),
        [page] { return page && page->sidePanel() == nullptr && page->isVisible(); },
        QStringLiteral("Escape did not close the people panel first"));
    if (!co_await std::move(closed))
        co_return false;
    if (!page)
        co_return tourFail(context, journey, QStringLiteral("calls-page-gone"), QStringLiteral("the call page went away"));

    journeyCallsClick(page->view()->minimizeButton());
    auto minimized = tourCaptureWhen(
        context, journey, QStringLiteral("calls-minimized"),
        [window] { return journeyCallsPill(window) != nullptr && journeyCallsPage(window) == nullptr; },
        QStringLiteral("minimising did not leave the pill over the room"));
    if (!co_await std::move(minimized))
        co_return false;

    tolvik::CallPagePill* pill = journeyCallsPill(window);
    journeyCallsClick(pill->endButton());
    auto left = tourCaptureWhen(
        context, journey, QStringLiteral("calls-left"),
        [window, page] { return page.isNull() && journeyCallsPill(window) == nullptr; },
        QStringLiteral("leaving from the pill did not close the call"));
    co_return co_await std::move(left);
}
