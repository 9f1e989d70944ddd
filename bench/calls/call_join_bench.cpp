// What the call page costs where a user waits on it (targets: under 150 ms from opening an
// outgoing page to "Ringing..." and from opening an answered page to joined; under 5 ms to
// minimise or restore a nine-tile page). The page runs on the process's scheduler with the
// scripted media client: joining is a real engine join over a room that answers at once, and the
// backend's placement answers at once, so the figures are the page's own.
#include "bench_main.h"

#include "providers/calls/call_page/call_page_state.h"
#include "screens/calls/call_overlay_wrapper.h"
#include "screens/calls/call_page.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/media/scripted_media_client.h"
#include "widgets/calls/call_page_view.h"
#include "widgets/calls/pill/minimized_call_bubble.h"
#include "widgets/calls/pill/movable_call_pill.h"

#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <functional>
#include <memory>

namespace {

constexpr qint64 kCallJoinBenchCapMs = 5000;

// Runs the event loop until `done`; false when it did not come within the cap.
bool callJoinBenchUntil(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > kCallJoinBenchCapMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

tolvik::ChatParticipant callJoinBenchPerson(const QString& id)
{
    tolvik::ChatParticipant person;
    person.id = id;
    person.name = QStringLiteral("Person ") + id;
    return person;
}

struct CallJoinBenchRig
{
    tolvik::ScriptedMediaClient client;
    tolvik::CallSessionRegistry registry{tolvik::Clock::instance()};

    tolvik::CallPageArgs args(bool outgoing)
    {
        tolvik::CallPageArgs a;
        a.callId = outgoing ? QString() : QStringLiteral("call_bench");
        a.chatRoom.id = QStringLiteral("room-1");
        a.chatRoom.name = QStringLiteral("Design review");
        a.chatRoom.type = tolvik::ChatRoomType::group;
        a.participants = {callJoinBenchPerson(QStringLiteral("me")), callJoinBenchPerson(QStringLiteral("jo"))};
        a.isOutgoingCall = outgoing;
        if (!outgoing)
            a.media = tolvik::CallMediaCredentials{};
        return a;
    }

    tolvik::CallPageDeps deps()
    {
        tolvik::CallPageDeps d{tolvik::Clock::instance(), tolvik::Scheduler::instance(), registry};
        d.userId = QStringLiteral("me");
        d.email = QStringLiteral("me@example.com");
        tolvik::ScriptedMediaClient* media = &client;
        d.joinMedia = [media](QString callId) -> QCoro::Task<tolvik::CallMediaJoinResult> {
            tolvik::CallMediaEngine::Deps engineDeps{*media, tolvik::Scheduler::instance(), tolvik::Clock::instance(), {}, {}};
            auto engine = std::make_shared<tolvik::CallMediaEngine>(
                callId, tolvik::CallMediaCredentials{QStringLiteral("wss://media.bench"), QStringLiteral("room-1"),
                                                     QStringLiteral("t"), QStringLiteral("me")},
                tolvik::CallMediaRefresh{}, std::move(engineDeps));
            co_await engine->join(false, true);
            co_return tolvik::CallMediaJoinResult{true, false, engine, {}, {}};
        };
        // The placement never answers: the page stays on its ring.
        d.createSession = []() -> QCoro::Task<std::optional<QString>> {
            co_await QCoro::sleepFor(std::chrono::hours(1));
            co_return std::nullopt;
        };
        return d;
    }
};

void callJoinBenchOpenToRinging(benchmark::State& state)
{
    CallJoinBenchRig rig;
    for (auto _ : state) {
        auto page = std::make_unique<tolvik::CallPage>(
            std::make_unique<tolvik::CallPageState>(rig.args(true), rig.deps()), tolvik::Scheduler::instance());
        page->resize(1280, 800);
        page->show();
        page->state().start();
        tolvik::CallPage* shown = page.get();
        if (!callJoinBenchUntil([shown] { return shown->view()->shown().body == tolvik::CallPageBody::ringing; })) {
            state.SkipWithError("the outgoing page never showed its ring");
            break;
        }
        state.PauseTiming();
        page.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(callJoinBenchOpenToRinging)->Unit(benchmark::kMillisecond)->UseRealTime();

void callJoinBenchOpenToJoined(benchmark::State& state)
{
    CallJoinBenchRig rig;
    for (auto _ : state) {
        auto page = std::make_unique<tolvik::CallPage>(
            std::make_unique<tolvik::CallPageState>(rig.args(false), rig.deps()), tolvik::Scheduler::instance());
        page->resize(1280, 800);
        page->show();
        page->state().start();
        tolvik::CallPage* shown = page.get();
        if (!callJoinBenchUntil([shown] { return shown->state().record().joined; })) {
            state.SkipWithError("the answered page never joined");
            break;
        }
        state.PauseTiming();
        page.reset();
        rig.registry.clearAll();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(callJoinBenchOpenToJoined)->Unit(benchmark::kMillisecond)->UseRealTime();

// A joined page with eight others (nine tiles) in the window's overlay.
struct CallJoinBenchSurface
{
    CallJoinBenchRig rig;
    QWidget window;
    tolvik::CallOverlayWrapper* wrapper = nullptr;

    CallJoinBenchSurface()
    {
        auto factory = [this](const tolvik::CallStart&, tolvik::CallOverlayController&) -> tolvik::CallPage* {
            return new tolvik::CallPage(std::make_unique<tolvik::CallPageState>(rig.args(false), rig.deps()),
                                        tolvik::Scheduler::instance());
        };
        wrapper = new tolvik::CallOverlayWrapper(new QWidget, {}, factory, &window);
        window.resize(1280, 800);
        wrapper->resize(1280, 800);
        window.show();
        tolvik::CallStart call;
        call.room.id = QStringLiteral("room-1");
        call.room.name = QStringLiteral("Design review");
        call.sessionId = QStringLiteral("call_bench");
        call.mediaCredentials = tolvik::Json{{"url", "wss://media.bench"}};
        wrapper->controller().show(call);
    }

    bool ready()
    {
        tolvik::CallPage* page = wrapper->page();
        if (!page || !callJoinBenchUntil([page] { return page->state().record().joined; }))
            return false;
        page->state().update([](tolvik::CallPageRecord& r) {
            for (int i = 0; i < 8; ++i) {
                tolvik::RemoteParticipantState remote;
                remote.identity = QStringLiteral("peer-%1").arg(i);
                remote.userId = remote.identity;
                remote.displayName = QStringLiteral("Peer %1").arg(i);
                r.remotes.append(remote);
            }
        });
        QCoreApplication::processEvents();
        return page->state().roster().size() == 9;
    }
};

void callJoinBenchMinimize9(benchmark::State& state)
{
    CallJoinBenchSurface surface;
    if (!surface.ready()) {
        state.SkipWithError("the nine-tile page never joined");
        return;
    }
    tolvik::CallOverlayWrapper* wrapper = surface.wrapper;
    tolvik::CallPage* page = wrapper->page();
    for (auto _ : state) {
        page->minimize();
        QCoreApplication::processEvents();
        if (!wrapper->pill() || page->isVisible() || wrapper->page() != page) {
            state.SkipWithError("minimising did not keep the page behind the pill");
            break;
        }
        state.PauseTiming();
        wrapper->controller().restore();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(callJoinBenchMinimize9)->Unit(benchmark::kMillisecond)->UseRealTime();

void callJoinBenchRestore9(benchmark::State& state)
{
    CallJoinBenchSurface surface;
    if (!surface.ready()) {
        state.SkipWithError("the nine-tile page never joined");
        return;
    }
    tolvik::CallOverlayWrapper* wrapper = surface.wrapper;
    tolvik::CallPage* page = wrapper->page();
    for (auto _ : state) {
        state.PauseTiming();
        page->minimize();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        Q_EMIT wrapper->bubble()->tapped();
        QCoreApplication::processEvents();
        if (!page->isVisible() || wrapper->page() != page) {
            state.SkipWithError("restoring did not bring the same page back");
            break;
        }
    }
}
BENCHMARK(callJoinBenchRestore9)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tolvik::bench::benchTarget("callJoinBenchOpenToRinging", "", 150, "ms");
    tolvik::bench::benchTarget("callJoinBenchOpenToJoined", "", 150, "ms");
    tolvik::bench::benchTarget("callJoinBenchMinimize9", "", 5, "ms");
    tolvik::bench::benchTarget("callJoinBenchRestore9", "", 5, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
