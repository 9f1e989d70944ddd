// A call held for five minutes as people hold one: the demo user calls General from its header and
// Ada answers, each speaking a tone of their own (440 Hz and 880 Hz). Through the call Ada's camera
// goes on and off twice, the demo user shares a screen from the dock and stops twice (on the tour's
// own X display; Ada's client must take the share's frames), mutes and unmutes from the dock, and
// the stand-in goes away for 5 s. What each listener's client plays of each voice is read all
// along: the call fails on a voice silent longer than 2 s between loud peaks, but the demo user's
// while muted, and every voice while a service is away, each with 3 s after. Afterwards the call is
// in each person's call log. Sized by TOLVIK_TOUR_CALL_LONG_SECONDS (the length, 30 s at least),
// TOLVIK_TOUR_CALL_LONG_PEOPLE (3: Noor answers too), TOLVIK_TOUR_CALL_LONG_PAUSE_SECONDS (the media service held
// that long mid-call: "Reconnecting..." as soon as the media tells it, the banner once that lasted
// 5 s) and TOLVIK_TOUR_CALL_LONG_QUIET_MS (the longest silence allowed). Needs the tour's real call
// media; without it the journey says so and passes. Not run by CI: it takes five minutes.
#include "call_journey_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "widgets/calls/call_page_view.h"

#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
#include "providers/calls/call_page/call_page_state.h"

#include <QPointer>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr int kCallLongStepCapMs = 15000;
// A held media service is noticed by a missed ping, within several seconds; a minute is the guard.
constexpr int kCallLongPauseCapMs = 60000;
constexpr int kCallLongDefaultSeconds = 300;
constexpr int kCallLongDefaultQuietMs = 2000;
// The banner waits this long after the status line says "Reconnecting...".
constexpr qint64 kCallLongBannerMs = 5000;
// What a poll of the page may add to a measured time.
constexpr qint64 kCallLongPollSlackMs = 1000;
// After an unmute, or the stand-in's return, each side hears again within this.
constexpr qint64 kCallLongGraceMs = 3000;
constexpr int kCallLongOutageMs = 5000;
constexpr int kCallLongSampleMs = 200;

int callLongEnvInt(const char* name, int fallback, int least, int most)
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue(name, &ok);
    return ok && asked >= least && asked <= most ? asked : fallback;
}

int callLongSeconds()
{
    return callLongEnvInt("TOLVIK_TOUR_CALL_LONG_SECONDS", kCallLongDefaultSeconds, 30, 24 * 3600);
}

qint64 callLongNowMs()
{
    return tolvik::Clock::instance().monotonicMicros() / 1000;
}

// A stretch of the call, in ms of callLongNowMs(), in which a listener is not held to hear.
struct CallLongExcused
{
    qint64 from = 0;
    qint64 to = std::numeric_limits<qint64>::max();
};

// Someone in the call and what their speaker plays, voice by voice.
struct CallLongListener
{
    QString name;
    std::shared_ptr<TourVoicesHeard> voices;
};

bool callLongExcused(const std::vector<CallLongExcused>& windows, qint64 fromMs, qint64 toMs)
{
    return std::any_of(windows.begin(), windows.end(),
                       [fromMs, toMs](const CallLongExcused& w) { return fromMs < w.to && toMs > w.from; });
}

struct CallLongSilence
{
    qint64 worst = 0; // ms
    qint64 at = 0;    // ms after the start
    qint64 longestExcused = 0;
};

// The longest silence of one voice a listener heard after `startMs` outside the `excused`
// stretches, and where it began, with the longest one excused; a silence still going on counts up to now.
CallLongSilence callLongWorstSilence(const TourAudioHeard& heard, qint64 startMs,
                                               const std::vector<CallLongExcused>& excused)
{
    std::vector<std::pair<qint64, qint64>> gaps = heard.gaps();
    const qint64 last = heard.lastLoudMicros.load();
    if (last >= 0)
        gaps.emplace_back(last, callLongNowMs() * 1000);
    CallLongSilence worst;
    for (const auto& [fromMicros, toMicros] : gaps) {
        const qint64 fromMs = fromMicros / 1000;
        const qint64 toMs = toMicros / 1000;
        if (toMs <= startMs)
            continue;
        const qint64 length = toMs - std::max(fromMs, startMs);
        if (callLongExcused(excused, fromMs, toMs))
            worst.longestExcused = std::max(worst.longestExcused, length);
        else if (length > worst.worst)
            worst = {length, std::max(fromMs, startMs) - startMs, worst.longestExcused};
    }
    return worst;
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
    if (!context.backend || !context.appHeard || !context.appVoices) {
        tourPrint(QStringLiteral("   call-long: this tour has no call media; nothing to walk"));
        co_return true;
    }
    const int people = callLongEnvInt("TOLVIK_TOUR_CALL_LONG_PEOPLE", 2, 2, 3);
    const int pauseSeconds = callLongEnvInt("TOLVIK_TOUR_CALL_LONG_PAUSE_SECONDS", 0, 1, 120);
    const qint64 quietMs = callLongEnvInt("TOLVIK_TOUR_CALL_LONG_QUIET_MS", kCallLongDefaultQuietMs, 100, 60000);
    const QString adaEmail = QString::fromLatin1(kTourCallGuestEmail);
    const QString noorEmail = QString::fromLatin1(kTourCallThirdEmail);
    const std::optional<tolvik::devbackend::UserRecord> ada = context.backend->store().userByEmail(adaEmail);
    if (!ada || (people == 3 && !context.backend->store().userByEmail(noorEmail)))
        co_return tourFail(context, journey, QStringLiteral("call-long-no-ada"), QStringLiteral("the demo seed has no Ada or Noor"));
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("call-long-general"));
    if (!co_await std::move(opened))
        co_return false;

    context.appVoices->clear();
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
    std::unique_ptr<TourCallGuest> noor;
    if (people == 3) {
        auto noorJoining = tourCallGuestJoins(context, callId, false, {}, noorEmail);
        noor = co_await std::move(noorJoining);
        if (!noor) {
            auto leaving = tourCallGuestLeaves(context, std::move(guest), callId);
            co_await std::move(leaving);
            co_return tourFail(context, journey, QStringLiteral("call-long-answer"), QStringLiteral("Noor could not answer ") + callId);
        }
    }
    std::vector<CallLongListener> listeners{{QStringLiteral("the demo user"), context.appVoices},
                                            {QStringLiteral("Ada"), guest->voices}};
    if (noor)
        listeners.push_back({QStringLiteral("Noor"), noor->voices});
    // Whose voice a media identity is: the guests' own, else the demo user's.
    const auto voiceName = [adaIdentity = guest->identity, noorIdentity = noor ? noor->identity : QString()](const QString& identity) {
        if (identity == adaIdentity)
            return QStringLiteral("Ada");
        return !noorIdentity.isEmpty() && identity == noorIdentity ? QStringLiteral("Noor") : QStringLiteral("the demo user");
    };
    const auto guestsLeave = [&context, &guest, &noor, callId, noorEmail]() -> QCoro::Task<void> {
        auto leaving = tourCallGuestLeaves(context, std::move(guest), callId);
        co_await std::move(leaving);
        auto noorLeaving = tourCallGuestLeaves(context, std::move(noor), callId, noorEmail);
        co_await std::move(noorLeaving);
    };
    auto heard = tourWaitUntil(
        [&listeners, people] {
            return std::all_of(listeners.begin(), listeners.end(),
                               [people](const CallLongListener& l) { return l.voices->voices().size() >= people - 1; });
        },
        kCallLongStepCapMs);
    if (!co_await std::move(heard)) {
        auto leaving = guestsLeave();
        co_await std::move(leaving);
        co_return tourFail(context, journey, QStringLiteral("call-long-heard"),
                           QStringLiteral("audio did not flow every way in %1").arg(callId));
    }
    tourCapture(context, QStringLiteral("call-long-in-call"), QStringLiteral("the call answered: ") + callId);

    // While muted (and just after) nobody hears the demo user; while a service is away (and just
    // after) nobody is held to hear anyone.
    std::vector<CallLongExcused> awayWindows;
    std::vector<CallLongExcused> mutedWindows;
    tolvik::CallMediaEngine* adaEngine = guest->engine.get();
    const auto setAdaCamera = [adaEngine](bool on) -> QCoro::Task<bool> {
        auto setting = adaEngine->setCameraOn(on);
        co_return co_await std::move(setting);
    };
    const auto setMuted = [&mutedWindows, page](bool on) -> QCoro::Task<bool> {
        if (!page)
            co_return false;
        if (on)
            mutedWindows.push_back({callLongNowMs()});
        // The dock's microphone when it shows, else the page's own toggle (the dock hides at rest).
        if (QWidget* mic = tourVisibleChild(page, QStringLiteral("dockMic")))
            tourCallClick(mic);
        else
            page->state().toggleMute();
        auto changed = tourWaitUntil([page, on] { return !page || page->state().record().muted == on; }, kCallLongStepCapMs);
        const bool done = co_await std::move(changed);
        if (!on && !mutedWindows.empty())
            mutedWindows.back().to = callLongNowMs() + kCallLongGraceMs;
        co_return done && page;
    };
    const auto outage = [&context, &awayWindows]() -> QCoro::Task<bool> {
        if (!context.stopBackend || !context.startBackendAgain)
            co_return true;
        awayWindows.push_back({callLongNowMs()});
        context.backendAway = true;
        context.stopBackend();
        auto away = tourWaitUntil([] { return false; }, kCallLongOutageMs);
        co_await std::move(away);
        // What could not reach the stand-in while it was away is judged now, as being away.
        tourReportFaults(context, QStringLiteral("call-long-away"));
        QString error;
        const bool back = context.startBackendAgain(&error);
        context.backendAway = false;
        awayWindows.back().to = callLongNowMs() + kCallLongGraceMs;
        if (!back)
            tourPrintError(QStringLiteral("call-long: the stand-in did not come back: ") + error);
        co_return back;
    };
    // The media service held: what the page says, and when, from the hold.
    std::optional<QString> pauseFault;
    QString pauseFigures;
    const auto pause = [&context, &awayWindows, &pauseFault, &pauseFigures, page, pauseSeconds]() -> QCoro::Task<bool> {
        if (!context.holdMedia) {
            tourPrint(QStringLiteral("   call-long: the media stand-in did not start here; nothing to hold"));
            co_return true;
        }
        const QString reconnecting = QStringLiteral("Reconnecting...");
        const qint64 heldAt = callLongNowMs();
        awayWindows.push_back({heldAt});
        context.backendAway = true;
        context.holdMedia(true);
        qint64 toldAt = -1;
        qint64 saidAt = -1;
        qint64 banneredAt = -1;
        auto watched = tourWaitUntil(
            [&, page] {
                if (!page)
                    return true;
                const qint64 now = callLongNowMs();
                const tolvik::CallPageRecord& r = page->state().record();
                if (toldAt < 0 && (r.reconnecting || r.mediaDisconnected))
                    toldAt = now;
                if (saidAt < 0 && page->view()->shown().statusLabel == reconnecting)
                    saidAt = now;
                if (banneredAt < 0 && page->view()->shown().banner == tolvik::CallBannerKind::reconnecting)
                    banneredAt = now;
                return saidAt >= 0 && banneredAt >= 0;
            },
            kCallLongPauseCapMs);
        co_await std::move(watched);
        const qint64 heldFor = callLongNowMs() - heldAt;
        if (heldFor < qint64(pauseSeconds) * 1000) {
            auto rest = tourWaitUntil([] { return false; }, int(qint64(pauseSeconds) * 1000 - heldFor));
            co_await std::move(rest);
        }
        tourReportFaults(context, QStringLiteral("call-long-paused"));
        context.holdMedia(false);
        const qint64 letGoAt = callLongNowMs();
        auto back = tourWaitUntil(
            [page, reconnecting] {
                if (!page)
                    return true;
                const tolvik::CallPageRecord& r = page->state().record();
                return r.joined && !r.reconnecting && !r.mediaDisconnected && page->view()->shown().statusLabel != reconnecting
                    && page->view()->shown().banner == tolvik::CallBannerKind::none;
            },
            kCallLongPauseCapMs);
        const bool cameBack = co_await std::move(back) && page;
        context.backendAway = false;
        awayWindows.back().to = callLongNowMs() + kCallLongGraceMs;
        const auto after = [heldAt](qint64 at) { return at < 0 ? QStringLiteral("never") : QStringLiteral("%1 ms").arg(at - heldAt); };
        pauseFigures = QStringLiteral("held %1 s: the media told it lost after %2, \"Reconnecting...\" after %3, the banner after %4 "
                                      "(%5 after the status line); back %6 ms after the let-go")
                           .arg(pauseSeconds)
                           .arg(after(toldAt), after(saidAt), after(banneredAt))
                           .arg(saidAt >= 0 && banneredAt >= 0 ? QStringLiteral("%1 ms").arg(banneredAt - saidAt)
                                                               : QStringLiteral("none"))
                           .arg(callLongNowMs() - letGoAt);
        tourPrint(QStringLiteral("   call-long: ") + pauseFigures);
        if (saidAt < 0 || toldAt < 0)
            pauseFault = QStringLiteral("the status line never said \"Reconnecting...\" while the media was held");
        else if (saidAt - toldAt > kCallLongPollSlackMs)
            pauseFault = QStringLiteral("\"Reconnecting...\" came %1 ms after the media told it").arg(saidAt - toldAt);
        else if (banneredAt < 0)
            pauseFault = QStringLiteral("the reconnecting banner never showed");
        else if (banneredAt - saidAt < kCallLongBannerMs - kCallLongPollSlackMs / 4
                 || banneredAt - saidAt > kCallLongBannerMs + kCallLongPollSlackMs)
            pauseFault = QStringLiteral("the banner came %1 ms after \"Reconnecting...\", not %2 ms")
                             .arg(banneredAt - saidAt)
                             .arg(kCallLongBannerMs);
        else if (!cameBack)
            pauseFault = QStringLiteral("the call did not come back after the media was let go");
        co_return true;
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
    if (pauseSeconds > 0)
        events.push_back({0.46, QStringLiteral("the media service held for %1 s").arg(pauseSeconds), pause});
    events.push_back({0.55, QStringLiteral("the stand-in away for 5 s"), outage});
    events.push_back({0.63, QStringLiteral("the demo user shares a screen again"), [&] { return share(true); }});
    events.push_back({0.70, QStringLiteral("the demo user stops sharing again"), [&] { return share(false); }});
    events.push_back({0.75, QStringLiteral("Ada's camera on again"), [&] { return setAdaCamera(true); }});
    events.push_back({0.85, QStringLiteral("Ada's camera off again"), [&] { return setAdaCamera(false); }});

    const qint64 lengthMs = qint64(callLongSeconds()) * 1000;
    const qint64 startMs = callLongNowMs();
    std::size_t next = 0;
    QString lastEvent = QStringLiteral("the answer");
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
        if (!page)
            failure = QStringLiteral("the call page went, after %1").arg(lastEvent);
    }
    // Every silence of each voice each listener heard, judged once the call is over: a gap between
    // the voice's loud peaks, so a short one inside a step is not missed.
    std::vector<CallLongExcused> demoExcused = awayWindows;
    demoExcused.insert(demoExcused.end(), mutedWindows.begin(), mutedWindows.end());
    QStringList worsts;
    for (const CallLongListener& listener : listeners) {
        const QMap<QString, std::shared_ptr<TourAudioHeard>> voices = listener.voices->voices();
        if (!failure && voices.size() < people - 1)
            failure = QStringLiteral("%1 heard %2 voices of %3").arg(listener.name).arg(voices.size()).arg(people - 1);
        for (auto voice = voices.cbegin(); voice != voices.cend(); ++voice) {
            const QString name = voiceName(voice.key());
            const auto [worst, at, excusedMs] = callLongWorstSilence(*voice.value(), startMs,
                                                          name == QStringLiteral("the demo user") ? demoExcused : awayWindows);
            // Shorter silences are the meter's own 100 ms cadence and are not kept.
            if (worst * 1000 <= TourAudioHeard::kTourGapMicros)
                worsts << QStringLiteral("%1 of %2: none over %3 ms").arg(name, listener.name).arg(TourAudioHeard::kTourGapMicros / 1000);
            else
                worsts << QStringLiteral("%1 of %2: %3 ms (%4 s in)").arg(name, listener.name).arg(worst).arg(at / 1000);
            worsts.last() += QStringLiteral(", %1 ms excused").arg(excusedMs);
            if (!failure && worst > quietMs)
                failure = QStringLiteral("%1 heard %2 silent for %3 ms, %4 s in (over %5 ms)")
                              .arg(listener.name, name)
                              .arg(worst)
                              .arg(at / 1000)
                              .arg(quietMs);
        }
    }
    tourPrint(QStringLiteral("   call-long: the longest silence outside the excused stretches, voice of listener: ") + worsts.join(QStringLiteral(", ")));
    if (!failure && pauseFault)
        failure = *pauseFault;
    tourCapture(context, QStringLiteral("call-long-end"), failure.value_or(QStringLiteral("the call held")));
    if (page)
        tourCallClick(page->view()->leaveButton());
    auto closed = tourWaitUntil([page] { return page.isNull() || !page->isVisible(); }, kCallLongStepCapMs);
    const bool pageClosed = co_await std::move(closed);
    auto leaving = guestsLeave();
    co_await std::move(leaving);
    if (failure)
        co_return tourFail(context, journey, QStringLiteral("call-long-silence"), *failure);
    if (!pageClosed)
        co_return tourFail(context, journey, QStringLiteral("call-long-hang-up"), QStringLiteral("hanging up did not close the call page"));
    // The call over, it is in each person's log (the stand-in settles it a moment after the last left).
    QStringList emails{context.email, adaEmail};
    if (people == 3)
        emails << noorEmail;
    for (const QString& email : emails) {
        std::optional<tolvik::Json> row;
        const qint64 from = callLongNowMs();
        while (callLongNowMs() - from < kCallLongStepCapMs) {
            auto reading = tourCallLogged(context, email, callId);
            row = co_await std::move(reading);
            if (row && row->value("status", std::string()) == "ended")
                break;
            auto rest = tourWaitUntil([] { return false; }, 250);
            co_await std::move(rest);
        }
        if (!row || row->value("status", std::string()) != "ended")
            co_return tourFail(context, journey, QStringLiteral("call-long-logs"),
                               QStringLiteral("%1's call log %2 %3").arg(email, row ? QStringLiteral("does not read as ended:") : QStringLiteral("lacks"), callId));
    }
    tourPrint(QStringLiteral("   call-long: %1 s with %2 people, every tone heard; the call is in the logs of %3")
                  .arg(lengthMs / 1000)
                  .arg(people)
                  .arg(emails.join(QStringLiteral(", "))));
    co_return true;
}

#else

QCoro::Task<bool> journeyCallLong(TourContext&)
{
    tourPrint(QStringLiteral("   call-long: this tour has no call media; nothing to walk"));
    co_return true;
}

#endif
