// A call whose media service stops mid-call, as a service's stopped process: the demo user calls
// General from its header and Ada answers; the media stand-in is then held for 20 s. The page's
// status line says "Reconnecting..." as soon as the media tells it, the banner says it once it
// lasted 5 s, and the pill of the call minimised then says it too. Let go, the pill and the page
// both say the call is back, and each side hears the other again. Needs the tour's real call
// media; without it the journey says so and passes.
#include "call_journey_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"

#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
#include "widgets/calls/pill/call_pill_bar.h"

#include <QPointer>

namespace {

constexpr int kCallPauseHeldMs = 20000;
// Each state below usually holds within a few seconds of its cause (the first unanswered ping
// comes within 7 s of the hold, a rejoin within a few seconds of the let-go); a minute is the
// last guard on a loaded machine.
constexpr int kCallPauseCapMs = 60000;
const QString kCallPauseReconnecting = QStringLiteral("Reconnecting...");

qint64 callPauseNowMicros()
{
    return tolvik::Clock::instance().monotonicMicros();
}

bool callPausePillSays(QWidget* window, const QString& fact)
{
    tolvik::MinimizedCallBubble* pill = tourCallPill(window);
    return pill && pill->bar() && pill->bar()->shownFacts().contains(fact);
}

// The page's own view of the call: joined, the media connected, nothing saying otherwise.
bool callPausePageBack(const QPointer<tolvik::CallPage>& page)
{
    if (!page)
        return false;
    const tolvik::CallPageRecord& r = page->state().record();
    return r.joined && !r.reconnecting && !r.mediaDisconnected && page->view()->shown().statusLabel != kCallPauseReconnecting
        && page->view()->shown().banner == tolvik::CallBannerKind::none;
}

QString callPauseShown(const QPointer<tolvik::CallPage>& page)
{
    if (!page)
        return QStringLiteral("no call page");
    const tolvik::CallPageShown& shown = page->view()->shown();
    return QStringLiteral("status line \"%1\", banner %2, status \"%3\"")
        .arg(shown.statusLabel)
        .arg(int(shown.banner))
        .arg(page->state().record().callStatus);
}

} // namespace
#endif

QCoro::Task<bool> journeyCallPause(TourContext& context)
{
    const QString journey = QStringLiteral("call-pause");
#ifndef TOLVIK_TOUR_HAS_CALL_MEDIA
    tourPrint(QStringLiteral("   %1: this tour has no call media; nothing to hold").arg(journey));
    co_return true;
#else
    if (!context.backend || !context.holdMedia || !context.appHeard) {
        tourPrint(QStringLiteral("   %1: the media stand-in did not start here; nothing to hold").arg(journey));
        co_return true;
    }
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("call-pause-general"));
    if (!co_await std::move(opened))
        co_return false;
    QPointer<QWidget> window(context.application->mainWindow());
    QWidget* call = tourVisibleChild(window, QStringLiteral("chat_header_call"));
    if (!call)
        co_return tourFail(context, journey, QStringLiteral("call-pause-no-button"), QStringLiteral("General's header offers no call"));
    tourCallClick(call);
    auto placed = tourWaitUntil(
        [window] { return tourCallPage(window) && !tourCallPage(window)->state().record().sessionId.isEmpty(); },
        kCallPauseCapMs);
    if (!co_await std::move(placed))
        co_return tourFail(context, journey, QStringLiteral("call-pause-placed"), QStringLiteral("the call button placed no call"));
    QPointer<tolvik::CallPage> page(tourCallPage(window));
    const QString callId = page->state().record().sessionId;
    std::shared_ptr<TourAudioHeard> appHeard = context.appHeard;
    auto joining = tourCallGuestJoins(context, callId, false, appHeard);
    std::unique_ptr<TourCallGuest> guest = co_await std::move(joining);
    if (!guest)
        co_return tourFail(context, journey, QStringLiteral("call-pause-guest"), QStringLiteral("Ada could not join the call"));
    std::shared_ptr<TourAudioHeard> adaHeard = guest->heard;
    const auto hearEachOther = [appHeard, adaHeard](qint64 fromMicros) {
        return appHeard->lastLoudMicros.load() > fromMicros && adaHeard->lastLoudMicros.load() > fromMicros;
    };
    auto connected = tourCaptureWhen(
        context, journey, QStringLiteral("call-pause-connected"),
        [page, hearEachOther] { return callPausePageBack(page) && !page->state().record().remotes.isEmpty() && hearEachOther(0); },
        QStringLiteral("the call never connected with both hearing the other"));
    if (!co_await std::move(connected))
        co_return false;

    // The media service stops answering: the status line says so as soon as the media does.
    context.backendAway = true;
    context.holdMedia(true);
    const qint64 heldAt = callPauseNowMicros();
    tourLogLine(QStringLiteral("the media stand-in is held"));
    auto told = tourWaitUntil(
        [page] { return page && page->view()->shown().statusLabel == kCallPauseReconnecting; }, kCallPauseCapMs);
    const bool toldReconnecting = co_await std::move(told);
    // Whatever the media said, the page's record is the judge of what the line should say.
    if (!toldReconnecting) {
        context.holdMedia(false);
        co_return tourFail(context, journey, QStringLiteral("call-pause-status"),
                           QStringLiteral("the call page never said \"Reconnecting...\" while the media was held (%1)")
                               .arg(callPauseShown(page)));
    }
    tourCapture(context, QStringLiteral("call-pause-status"), QStringLiteral("the status line says Reconnecting..."));
    auto bannered = tourWaitUntil(
        [page] { return page && page->view()->shown().banner == tolvik::CallBannerKind::reconnecting; }, kCallPauseCapMs);
    if (!co_await std::move(bannered)) {
        context.holdMedia(false);
        co_return tourFail(context, journey, QStringLiteral("call-pause-banner"),
                           QStringLiteral("the reconnecting banner never showed (%1)").arg(callPauseShown(page)));
    }
    tourCapture(context, QStringLiteral("call-pause-banner"), QStringLiteral("the banner says Reconnecting..."));

    // Minimised meanwhile, the pill says it too.
    tourCallClick(page->view()->minimizeButton());
    auto pillTold = tourWaitUntil([window] { return callPausePillSays(window, kCallPauseReconnecting); }, kCallPauseCapMs);
    if (!co_await std::move(pillTold)) {
        context.holdMedia(false);
        tolvik::MinimizedCallBubble* pill = tourCallPill(window);
        co_return tourFail(context, journey, QStringLiteral("call-pause-pill"),
                           QStringLiteral("the pill never said \"Reconnecting...\" (it shows %1)")
                               .arg(pill && pill->bar() ? pill->bar()->shownFacts().join(QStringLiteral(", "))
                                                        : QStringLiteral("no pill")));
    }
    tourCapture(context, QStringLiteral("call-pause-pill"), QStringLiteral("the pill says Reconnecting..."));

    const qint64 heldMs = (callPauseNowMicros() - heldAt) / 1000;
    if (heldMs < kCallPauseHeldMs) {
        auto rest = tourWaitUntil([] { return false; }, int(kCallPauseHeldMs - heldMs));
        co_await std::move(rest);
    }
    tourReportFaults(context, QStringLiteral("call-pause-held"));
    context.holdMedia(false);
    const qint64 letGoAt = callPauseNowMicros();
    tourLogLine(QStringLiteral("the media stand-in goes on"));

    // Back: the pill first, then the page restored from it; each side hears the other again.
    auto pillBack = tourWaitUntil(
        [window, page] {
            return tourCallPill(window) && !callPausePillSays(window, kCallPauseReconnecting) && callPausePageBack(page);
        },
        kCallPauseCapMs);
    if (!co_await std::move(pillBack)) {
        tolvik::MinimizedCallBubble* pill = tourCallPill(window);
        co_return tourFail(context, journey, QStringLiteral("call-pause-pill-back"),
                           QStringLiteral("the call did not come back in the pill (it shows %1; the page: %2)")
                               .arg(pill && pill->bar() ? pill->bar()->shownFacts().join(QStringLiteral(", "))
                                                        : QStringLiteral("no pill"),
                                    callPauseShown(page)));
    }
    tourCapture(context, QStringLiteral("call-pause-pill-back"), QStringLiteral("the pill no longer says Reconnecting..."));
    tourCallClick(tourCallPill(window)->expandButton());
    auto pageBack = tourCaptureWhen(
        context, journey, QStringLiteral("call-pause-back"),
        [window, page] { return page && tourCallPage(window) == page.data() && callPausePageBack(page); },
        QStringLiteral("the restored page did not say the call is back"));
    if (!co_await std::move(pageBack))
        co_return false;
    auto hearing = tourWaitUntil([hearEachOther, letGoAt] { return hearEachOther(letGoAt); }, kCallPauseCapMs);
    if (!co_await std::move(hearing))
        co_return tourFail(context, journey, QStringLiteral("call-pause-heard"),
                           QStringLiteral("after the media came back the two did not hear each other"));
    context.backendAway = false;
    tourPrint(QStringLiteral("   %1: told reconnecting and back; both hear each other again").arg(journey));

    tourCallClick(page->view()->minimizeButton());
    auto minimized = tourWaitUntil([window] { return tourCallPill(window) != nullptr; }, kCallPauseCapMs);
    if (!co_await std::move(minimized))
        co_return tourFail(context, journey, QStringLiteral("call-pause-minimized"), QStringLiteral("minimising showed no pill"));
    tourCallClick(tourCallPill(window)->endButton());
    auto left = tourWaitUntil([window, page] { return page.isNull() && tourCallPill(window) == nullptr; }, kCallPauseCapMs);
    const bool done = co_await std::move(left);
    auto guestLeaves = tourCallGuestLeaves(context, std::move(guest), callId);
    co_await std::move(guestLeaves);
    if (!done)
        co_return tourFail(context, journey, QStringLiteral("call-pause-left"), QStringLiteral("leaving from the pill did not close the call"));
    co_return true;
#endif
}
