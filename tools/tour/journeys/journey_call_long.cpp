// A call held for five minutes as two people hold one (TOLVIK_TOUR_CALL_LONG_SECONDS shortens it):
// the demo user calls General from its header and Ada answers, each speaking a tone of their own
// (440 Hz and 880 Hz). Through the call Ada's camera goes on and off twice, the demo user shares
// a screen from the dock and stops twice (on the tour's own X display; Ada's client must take the
// share's frames), mutes and unmutes from the dock, and the stand-in goes away for 5 s. What each side's speaker plays is read
// all along: the call fails when either hears silence for over 2 s, but for the demo user's side
// while muted, and both while the stand-in is away, each with 3 s after. Needs the tour's real call media; without it the journey says so
// and passes. Not run by CI: it takes five minutes.
#include "call_journey_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "widgets/calls/call_page_view.h"

#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
#include "providers/calls/call_page/call_page_state.h"

#include <QPointer>

#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr int kCallLongStepCapMs = 15000;
constexpr int kCallLongDefaultSeconds = 300;
constexpr qint64 kCallLongQuietMs = 2000;
// After an unmute, or the stand-in's return, each side hears again within this.
constexpr qint64 kCallLongGraceMs = 3000;
constexpr int kCallLongOutageMs = 5000;
constexpr int kCallLongSampleMs = 200;

int callLongSeconds()
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("TOLVIK_TOUR_CALL_LONG_SECONDS", &ok);
    return ok && asked >= 30 ? asked : kCallLongDefaultSeconds;
}

qint64 callLongNowMs()
{
    return tolvik::Clock::instance().monotonicMicros() / 1000;
}

// How long `heard` has heard nothing loud, in ms (since it was armed when never).
qint64 callLongQuietMs(const TourAudioHeard& heard)
{
    const qint64 last = heard.lastLoudMicros.load();
    const qint64 from = last >= 0 ? last : heard.armedMicros;
    return from < 0 ? 0 : callLongNowMs() - from / 1000;
}

// One thing done to the call at a point of it.
struct CallLongEvent
{
    double at = 0; // of the call's length
    QString what;
    std::function<QCoro::Task<bool>()> run;
};

} // namespace

QCoro::Task<bool> journeyCallLong(TourContext& context)
{
    const QString journey = QStringLiteral("call-long");
    if (!context.backend || !context.appHeard) {
        tourPrint(QStringLiteral("   call-long: this tour has no call media; nothing to walk"));
        co_return true;
    }
    const std::optional<tolvik::devbackend::UserRecord> ada
        = context.backend->store().userByEmail(QString::fromLatin1(kTourCallGuestEmail));
    if (!ada)
        co_return tourFail(context, journey, QStringLiteral("call-long-no-ada"), QStringLiteral("the demo seed has no Ada"));
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("call-long-general"));
    if (!co_await std::move(opened))
        co_return false;

    QWidget* window = context.application->mainWindow();
    QWidget* button = tourVisibleChild(window, QStringLiteral("chat_header_call"));
    if (!button)
        co_return tourFail(context, journey, QStringLiteral("call-long-no-button"), QStringLiteral("General's header offers no call"));
    tourCallClick(button);
    auto placed = tourWaitUntil(
        [window] { return tourCallPage(window) && !tourCallPage(window)->state().record().sessionId.isEmpty(); },
        kCallLongStepCapMs);
    if (!co_await std::move(placed))
        co_return tourFail(context, journey, QStringLiteral("call-long-placed"), QStringLiteral("the call button placed no call"));
    QPointer<tolvik::CallPage> page(tourCallPage(window));
    const QString callId = page->state().record().sessionId;
    auto joining = tourCallGuestJoins(context, callId, false, context.appHeard);
    std::unique_ptr<TourCallGuest> guest = co_await std::move(joining);
    if (!guest)
        co_return tourFail(context, journey, QStringLiteral("call-long-answer"), QStringLiteral("Ada could not answer ") + callId);
    std::shared_ptr<TourAudioHeard> adaHeard = guest->heard;
    std::shared_ptr<TourAudioHeard> demoHeard = context.appHeard;
    auto heard = tourWaitUntil([adaHeard, demoHeard] { return adaHeard->afterArmMs() && demoHeard->afterArmMs(); },
                               kCallLongStepCapMs);
    if (!co_await std::move(heard)) {
        auto leaving = tourCallGuestLeaves(context, std::move(guest), callId);
        co_await std::move(leaving);
        co_return tourFail(context, journey, QStringLiteral("call-long-heard"),
                           QStringLiteral("audio did not flow both ways in %1").arg(callId));
    }
    tourCapture(context, QStringLiteral("call-long-in-call"), QStringLiteral("Ada answered ") + callId);

    // While muted (and just after) Ada hearing nothing of the demo user is what muting does; while
    // the stand-in is away (and just after) neither side is held to hear the other.
    qint64 mutedUntilMs = -1;
    qint64 awayUntilMs = -1;
    bool muted = false;
    tolvik::CallMediaEngine* adaEngine = guest->engine.get();
    const auto setAdaCamera = [adaEngine](bool on) -> QCoro::Task<bool> {
        auto setting = adaEngine->setCameraOn(on);
        co_return co_await std::move(setting);
    };
    const auto setMuted = [&muted, &mutedUntilMs, page](bool on) -> QCoro::Task<bool> {
        if (!page)
            co_return false;
        if (on)
            mutedUntilMs = std::numeric_limits<qint64>::max();
        // The dock's microphone when it shows, else the page's own toggle (the dock hides at rest).
        if (QWidget* mic = tourVisibleChild(page, QStringLiteral("dockMic")))
            tourCallClick(mic);
        else
            page->state().toggleMute();
        auto changed = tourWaitUntil([page, on] { return !page || page->state().record().muted == on; }, kCallLongStepCapMs);
        const bool done = co_await std::move(changed);
        muted = on;
        if (!on)
            mutedUntilMs = callLongNowMs() + kCallLongGraceMs;
        co_return done && page;
    };
    const auto outage = [&context, &awayUntilMs]() -> QCoro::Task<bool> {
        if (!context.stopBackend || !context.startBackendAgain)
            co_return true;
        awayUntilMs = std::numeric_limits<qint64>::max();
        context.backendAway = true;
        context.stopBackend();
        auto away = tourWaitUntil([] { return false; }, kCallLongOutageMs);
        co_await std::move(away);
        // What could not reach the stand-in while it was away is judged now, as being away.
        tourReportFaults(context, QStringLiteral("call-long-away"));
        QString error;
        const bool back = context.startBackendAgain(&error);
        context.backendAway = false;
        awayUntilMs = callLongNowMs() + kCallLongGraceMs;
        if (!back)
            tourPrintError(QStringLiteral("call-long: the stand-in did not come back: ") + error);
        co_return back;
    };
    // Shared from the dock and taken by Ada's client, on the tour's own X display.
    const auto share = [&context, &journey, page, adaGuest = guest.get()](bool on) -> QCoro::Task<bool> {
        if (on) {
            auto sharing = tourCallShareScreen(context, journey, page, adaGuest);
            co_return co_await std::move(sharing);
        }
        auto stopping = tourCallStopSharing(context, journey, page, adaGuest);
        co_return co_await std::move(stopping);
    };
    std::vector<CallLongEvent> events;
    events.push_back({0.10, QStringLiteral("Ada's camera on"), [&] { return setAdaCamera(true); }});
    events.push_back({0.20, QStringLiteral("Ada's camera off"), [&] { return setAdaCamera(false); }});
    events.push_back({0.25, QStringLiteral("the demo user shares a screen"), [&] { return share(true); }});
    events.push_back({0.30, QStringLiteral("the demo user stops sharing"), [&] { return share(false); }});
    events.push_back({0.35, QStringLiteral("the demo user mutes"), [&] { return setMuted(true); }});
    events.push_back({0.42, QStringLiteral("the demo user unmutes"), [&] { return setMuted(false); }});
    events.push_back({0.55, QStringLiteral("the stand-in away for 5 s"), outage});
    events.push_back({0.63, QStringLiteral("the demo user shares a screen again"), [&] { return share(true); }});
    events.push_back({0.70, QStringLiteral("the demo user stops sharing again"), [&] { return share(false); }});
    events.push_back({0.75, QStringLiteral("Ada's camera on again"), [&] { return setAdaCamera(true); }});
    events.push_back({0.85, QStringLiteral("Ada's camera off again"), [&] { return setAdaCamera(false); }});

    const qint64 lengthMs = qint64(callLongSeconds()) * 1000;
    const qint64 startMs = callLongNowMs();
    std::size_t next = 0;
    QString lastEvent = QStringLiteral("the answer");
    qint64 worstAda = 0;
    qint64 worstDemo = 0;
    std::optional<QString> failure;
    while (!failure && callLongNowMs() - startMs < lengthMs) {
        if (next < events.size() && callLongNowMs() - startMs >= qint64(events[next].at * double(lengthMs))) {
            CallLongEvent& event = events[next++];
            tourPrint(QStringLiteral("   call-long: %1 s in, %2").arg((callLongNowMs() - startMs) / 1000).arg(event.what));
            auto ran = event.run();
            if (!co_await std::move(ran))
                failure = QStringLiteral("%1 did not happen").arg(event.what);
            lastEvent = event.what;
            continue;
        }
        auto rest = tourWaitUntil([] { return false; }, kCallLongSampleMs);
        co_await std::move(rest);
        if (!page) {
            failure = QStringLiteral("the call page went, after %1").arg(lastEvent);
            break;
        }
        const bool away = callLongNowMs() < awayUntilMs;
        const qint64 demoQuiet = away ? 0 : callLongQuietMs(*demoHeard);
        const qint64 adaQuiet = away || muted || callLongNowMs() < mutedUntilMs ? 0 : callLongQuietMs(*adaHeard);
        worstDemo = std::max(worstDemo, demoQuiet);
        worstAda = std::max(worstAda, adaQuiet);
        const qint64 at = (callLongNowMs() - startMs) / 1000;
        if (demoQuiet > kCallLongQuietMs)
            failure = QStringLiteral("the demo user heard silence from Ada for %1 ms, %2 s in, after %3")
                          .arg(demoQuiet)
                          .arg(at)
                          .arg(lastEvent);
        else if (adaQuiet > kCallLongQuietMs)
            failure = QStringLiteral("Ada heard silence from the demo user for %1 ms, %2 s in, after %3")
                          .arg(adaQuiet)
                          .arg(at)
                          .arg(lastEvent);
    }
    tourCapture(context, QStringLiteral("call-long-end"), failure.value_or(QStringLiteral("the call held")));
    if (page)
        tourCallClick(page->view()->leaveButton());
    auto closed = tourWaitUntil([page] { return page.isNull() || !page->isVisible(); }, kCallLongStepCapMs);
    const bool pageClosed = co_await std::move(closed);
    auto leaving = tourCallGuestLeaves(context, std::move(guest), callId);
    co_await std::move(leaving);
    if (failure)
        co_return tourFail(context, journey, QStringLiteral("call-long-silence"), *failure);
    if (!pageClosed)
        co_return tourFail(context, journey, QStringLiteral("call-long-hang-up"), QStringLiteral("hanging up did not close the call page"));
    tourPrint(QStringLiteral("   call-long: %1 s with both tones heard; the longest quiet Ada heard %2 ms, the demo user %3 ms")
                  .arg(lengthMs / 1000)
                  .arg(worstAda)
                  .arg(worstDemo));
    co_return true;
}

#else

QCoro::Task<bool> journeyCallLong(TourContext&)
{
    tourPrint(QStringLiteral("   call-long: this tour has no call media; nothing to walk"));
    co_return true;
}

#endif
