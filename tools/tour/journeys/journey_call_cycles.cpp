// A room's calls one after another, as two people make them: the demo user calls General from its
// header, Ada answers, each speaking a tone, and each hears the other (the time after her Accept is
// told against 2 s);
// the demo user hangs up, Ada leaves and the call is over. A second call from the same button gets
// a new id and rings Ada again. Then 20 more calls the same way, after which the app's threads and
// media pipelines (none) are back where they were after the second; resident memory's growth is
// told against 5 MB, halfway and at the end. Needs the tour's real call media; without it the
// journey says so and passes.
#include "call_journey_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "widgets/calls/call_page_view.h"

#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/media/gst/gst_webrtc_peer.h"
#include "utils/memory/heap_trim.h"
#include "widgets/calls/call_controls.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QPointer>

#include <malloc.h>
#include <unistd.h>

namespace {

constexpr int kCallCyclesStepCapMs = 15000;
constexpr double kCallCyclesAudioTargetMs = 2000;
constexpr int kCallCyclesMore = 20;
constexpr double kCallCyclesRssSlackMb = 5;
// Idle pool threads end after 30 s; what a call started must be gone by then.
constexpr int kCallCyclesSettleCapMs = 45000;

// The media stand-in runs in this process too: its peers are webrtcbins with GStreamer's own
// names ("webrtcbinN", their threads "webrtcbinN:..."); the app's are named "webrtc".
bool callCyclesStandInThread(const QString& name)
{
    return name.startsWith(QLatin1String("webrtcbin"));
}

struct CallCyclesLevel
{
    int threads = 0;         // the app's: every thread but the stand-in's peers'
    int standInThreads = 0;  // the stand-in's peers'
    QMap<QString, int> threadNames; // how many threads carry each name
    double rssMb = 0;
    double anonMb = 0;   // of which anonymous (heaps, stacks), the rest mapped files
    double heapInUseMb = 0; // what malloc has handed out and not had back
    double heapHeldMb = 0;  // what its arenas hold, in use or not
    int arenas = 0;
    int pipelines = 0;
    QString text() const
    {
        return QStringLiteral("%1 threads of the app and %2 of the media stand-in, %3 MB resident (%4 anonymous; "
                              "the heap %5 in use of %6 in %7 arenas), %8 media pipelines of the app")
            .arg(threads)
            .arg(standInThreads)
            .arg(rssMb, 0, 'f', 1)
            .arg(anonMb, 0, 'f', 1)
            .arg(heapInUseMb, 0, 'f', 1)
            .arg(heapHeldMb, 0, 'f', 1)
            .arg(arenas)
            .arg(pipelines);
    }
};

// Freed memory is handed back first, so the figure is what is still held. The in-process
// stand-in keeps every request it served, bodies and all: that log is the harness's, so it goes.
CallCyclesLevel callCyclesLevel(TourContext& context)
{
    context.backend->clearRequestLog();
    malloc_trim(0);
    CallCyclesLevel level;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : QString();
        if (callCyclesStandInThread(name)) {
            ++level.standInThreads;
            continue;
        }
        ++level.threads;
        ++level.threadNames[name];
    }
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().split(' ');
        if (fields.size() > 1)
            level.rssMb = double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("RssAnon:"))
                level.anonMb = double(line.mid(8).trimmed().split(' ').value(0).toLongLong()) / 1024.0;
        }
    }
    const struct mallinfo2 heap = mallinfo2();
    level.heapInUseMb = double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
    level.heapHeldMb = double(heap.arena + heap.hblkhd) / (1024.0 * 1024.0);
    level.arenas = tolvik::heapArenaCount();
    level.pipelines = tolvik::GstWebRtcPeer::livePipelines();
    return level;
}

// Whether the stand-in rang Ada for this call.
bool callCyclesAdaRung(TourContext& context, const QString& adaId, const QString& callId)
{
    for (const auto& [id, entry] : context.backend->store().inboxAfter(adaId, 0, 0, 100000)) {
        if (entry.value("type", std::string()) == "calls.ring"
            && entry.value("data", tolvik::Json::object()).value("call_id", std::string()) == callId.toStdString())
            return true;
    }
    return false;
}

std::string callCyclesStatus(TourContext& context, const QString& callId)
{
    const std::optional<QString> stored = context.backend->store().meta(QStringLiteral("call:") + callId);
    const tolvik::Json call = stored ? tolvik::Json::parse(stored->toStdString(), nullptr, false) : tolvik::Json();
    return call.is_object() ? call.value("status", std::string()) : std::string();
}

struct CallCyclesAudio
{
    double adaHeardMs = 0;  // the demo user's tone at Ada
    double demoHeardMs = 0; // Ada's tone in the app
};

// One call from the room's button to its end; the error when a step failed, else none.
QCoro::Task<std::optional<QString>> callCyclesOnce(TourContext& context, QString adaId, int n, QStringList* ids,
                                                   CallCyclesAudio* audio, bool capture)
{
    QWidget* window = context.application->mainWindow();
    QWidget* button = tourVisibleChild(window, QStringLiteral("chat_header_call"));
    if (!button)
        co_return QStringLiteral("General's header offers no call");
    tourCallClick(button);
    auto placed = tourWaitUntil([window] { return tourCallPage(window) && !tourCallPage(window)->state().record().sessionId.isEmpty(); },
                                kCallCyclesStepCapMs);
    if (!co_await std::move(placed))
        co_return QStringLiteral("the call button placed no call");
    QPointer<tolvik::CallPage> page(tourCallPage(window));
    const QString callId = page->state().record().sessionId;
    if (ids->contains(callId))
        co_return QStringLiteral("the call button joined the ended call %1 again").arg(callId);
    ids->append(callId);
    auto rung = tourWaitUntil([&context, adaId, callId] { return callCyclesAdaRung(context, adaId, callId); },
                              kCallCyclesStepCapMs);
    if (!co_await std::move(rung))
        co_return QStringLiteral("Ada was never rung for %1").arg(callId);

    auto joining = tourCallGuestJoins(context, callId, false, context.appHeard);
    std::unique_ptr<TourCallGuest> guest = co_await std::move(joining);
    if (!guest)
        co_return QStringLiteral("Ada could not answer %1").arg(callId);
    std::shared_ptr<TourAudioHeard> adaHeard = guest->heard;
    std::shared_ptr<TourAudioHeard> demoHeard = context.appHeard;
    auto heard = tourWaitUntil([adaHeard, demoHeard] { return adaHeard->afterArmMs() && demoHeard->afterArmMs(); },
                               kCallCyclesStepCapMs);
    const bool bothHeard = co_await std::move(heard);
    audio->adaHeardMs = adaHeard->afterArmMs().value_or(-1);
    audio->demoHeardMs = demoHeard->afterArmMs().value_or(-1);
    if (capture)
        tourCapture(context, QStringLiteral("call-cycles-%1-in-call").arg(n),
                    QStringLiteral("call %1 (%2) answered by Ada").arg(n).arg(callId));
    std::optional<QString> failure;
    if (!bothHeard)
        failure = QStringLiteral("audio did not flow both ways in %1 (Ada heard after %2 ms, the app after %3 ms)")
                      .arg(callId)
                      .arg(audio->adaHeardMs)
                      .arg(audio->demoHeardMs);

    if (page)
        tourCallClick(page->view()->leaveButton());
    auto closed = tourWaitUntil([page] { return page.isNull() || !page->isVisible(); }, kCallCyclesStepCapMs);
    const bool pageClosed = co_await std::move(closed);
    auto leaving = tourCallGuestLeaves(context, std::move(guest), callId);
    co_await std::move(leaving);
    if (!pageClosed && !failure)
        failure = QStringLiteral("hanging up did not close the call page");
    auto over = tourWaitUntil([&context, callId] { return callCyclesStatus(context, callId) == "ended"; },
                              kCallCyclesStepCapMs);
    if (!co_await std::move(over) && !failure)
        failure = QStringLiteral("the stand-in never ended %1 (it says \"%2\")")
                      .arg(callId, QString::fromStdString(callCyclesStatus(context, callId)));
    if (capture)
        tourCapture(context, QStringLiteral("call-cycles-%1-ended").arg(n), QStringLiteral("call %1 over").arg(n));
    co_return failure;
}

// The thread names there are more of now, with how many more.
QString callCyclesNewThreads(const CallCyclesLevel& before, const CallCyclesLevel& after)
{
    QStringList grown;
    for (auto it = after.threadNames.constBegin(); it != after.threadNames.constEnd(); ++it) {
        const int more = it.value() - before.threadNames.value(it.key());
        if (more > 0)
            grown.append(QStringLiteral("%1 +%2").arg(it.key()).arg(more));
    }
    return grown.join(QStringLiteral(", "));
}

QString callCyclesVerdict(const QString& what, double value, double target, const char* unit)
{
    return QStringLiteral("   %1 %2: %3 %4 (target <= %5 %4)")
        .arg(value <= target ? QStringLiteral("PASS") : QStringLiteral("OVER"), what)
        .arg(value, 0, 'f', 1)
        .arg(QLatin1String(unit))
        .arg(target, 0, 'f', 0);
}

} // namespace

QCoro::Task<bool> journeyCallCycles(TourContext& context)
{
    const QString journey = QStringLiteral("call-cycles");
    if (!context.backend || !context.appHeard) {
        tourPrint(QStringLiteral("   call-cycles: this tour has no call media; nothing to walk"));
        co_return true;
    }
    const std::optional<tolvik::devbackend::UserRecord> ada
        = context.backend->store().userByEmail(QString::fromLatin1(kTourCallGuestEmail));
    if (!ada)
        co_return tourFail(context, journey, QStringLiteral("call-cycles-no-ada"), QStringLiteral("the demo seed has no Ada"));
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("call-cycles-general"));
    if (!co_await std::move(opened))
        co_return false;

    QStringList ids;
    // The first call and the second, after the first ended, each with its audio in time.
    for (int n = 1; n <= 2; ++n) {
        CallCyclesAudio audio;
        auto once = callCyclesOnce(context, ada->id, n, &ids, &audio, true);
        const std::optional<QString> failure = co_await std::move(once);
        if (failure)
            co_return tourFail(context, journey, QStringLiteral("call-cycles-%1").arg(n), *failure);
        tourPrint(callCyclesVerdict(QStringLiteral("call %1, the demo user's audio at Ada after her Accept").arg(n),
                                    audio.adaHeardMs, kCallCyclesAudioTargetMs, "ms"));
        tourPrint(callCyclesVerdict(QStringLiteral("call %1, Ada's audio in the app after her Accept").arg(n),
                                    audio.demoHeardMs, kCallCyclesAudioTargetMs, "ms"));
        // The 2 s is a figure, told above: on a loaded machine it is the machine's, not the app's.
        // Audio that never comes fails in callCyclesOnce.
    }
    tourPrint(QStringLiteral("   the second call %1 rang Ada after %2 ended").arg(ids.value(1), ids.value(0)));

    auto rested = tourWaitUntil([] { return tolvik::GstWebRtcPeer::livePipelines() == 0; }, kCallCyclesSettleCapMs);
    co_await std::move(rested);
    const CallCyclesLevel before = callCyclesLevel(context);
    tourPrint(QStringLiteral("   after two calls: ") + before.text());
    double worstAudio = 0;
    for (int n = 3; n < 3 + kCallCyclesMore; ++n) {
        CallCyclesAudio audio;
        auto once = callCyclesOnce(context, ada->id, n, &ids, &audio, false);
        const std::optional<QString> failure = co_await std::move(once);
        if (failure)
            co_return tourFail(context, journey, QStringLiteral("call-cycles-%1").arg(n), *failure);
        worstAudio = std::max({worstAudio, audio.adaHeardMs, audio.demoHeardMs});
        // Halfway, to tell a steady growth from a first-calls one.
        if (n == 2 + kCallCyclesMore / 2)
            tourPrint(QStringLiteral("   after %1 more calls: ").arg(kCallCyclesMore / 2) + callCyclesLevel(context).text());
    }
    tourPrint(QStringLiteral("   %1 more calls, each with a new id; the slowest audio after Accept: %2 ms")
                  .arg(kCallCyclesMore)
                  .arg(worstAudio, 0, 'f', 0));

    // Threads a call started end on their own; wait for them, then compare.
    auto settled = tourWaitUntil(
        [&context, before] {
            const CallCyclesLevel now = callCyclesLevel(context);
            return now.pipelines == 0 && now.threads <= before.threads;
        },
        kCallCyclesSettleCapMs);
    co_await std::move(settled);
    const CallCyclesLevel after = callCyclesLevel(context);
    tourPrint(QStringLiteral("   after %1 more calls: ").arg(kCallCyclesMore) + after.text());
    const double grownMb = after.rssMb - before.rssMb;
    const int standInLeft = after.standInThreads - before.standInThreads;
    tourPrint(callCyclesVerdict(QStringLiteral("resident memory grown over %1 calls").arg(kCallCyclesMore), grownMb,
                                kCallCyclesRssSlackMb, "MB"));
    tourPrint(callCyclesVerdict(QStringLiteral("threads of the app grown"), after.threads - before.threads, 0, "threads"));
    if (after.threads > before.threads)
        tourPrint(QStringLiteral("   threads grown by name: ") + callCyclesNewThreads(before, after));
    tourPrint(callCyclesVerdict(QStringLiteral("media pipelines of the app left"), after.pipelines, 0, "pipelines"));
    tourCapture(context, QStringLiteral("call-cycles-after"), QStringLiteral("the room after %1 calls").arg(ids.size()));
    if (after.pipelines > 0 || after.threads > before.threads)
        co_return tourFail(context, journey, QStringLiteral("call-cycles-left-behind"),
                           QStringLiteral("the calls left something behind: ") + after.text() + QStringLiteral(" against ")
                               + before.text());
    // Memory is told, not judged: each call also leaves its rows in the room, the call log and the
    // stand-in's store, so some growth is the calls' own data.
    if (standInLeft > 0)
        tourPrint(QStringLiteral("   note: the media stand-in kept %1 threads of departed peers; the memory figure "
                                 "includes them")
                      .arg(standInLeft));
    co_return true;
}

#else

QCoro::Task<bool> journeyCallCycles(TourContext&)
{
    tourPrint(QStringLiteral("   call-cycles: this tour has no call media; nothing to walk"));
    co_return true;
}

#endif
