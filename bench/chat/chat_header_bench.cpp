// The room header over a room switch, offscreen: main-thread time of one
// setInputs for the next room, with the parts it lets go deleted.
//   switch_ms   per switch
// Arg 0: rooms of one kind (the parts are kept and updated in place);
// arg 1: every other room has threads under it, so every switch builds the
// parts again (what every switch cost before the parts were kept).
#include "bench_support.h"
#include "bench_verdicts.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/room/chat_header.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <memory>

namespace {

using namespace tolvik;

ChatParticipant headerBenchPerson(const QString& id, const QString& name)
{
    ChatParticipant person;
    person.id = id;
    person.name = name;
    person.actorKind = QStringLiteral("user");
    return person;
}

ChatHeaderInputs headerBenchRoom(int index)
{
    ChatHeaderInputs in;
    in.room.id = QStringLiteral("room-%1").arg(index);
    in.room.name = QStringLiteral("Room %1").arg(index);
    in.room.type = ChatRoomType::group;
    in.loadState = ChatLoadState::loadedNonEmpty;
    in.pinnedCount = index % 3;
    in.upcomingMeetings = index % 2;
    in.participants = {headerBenchPerson(QStringLiteral("me"), QStringLiteral("Me")),
                       headerBenchPerson(QStringLiteral("a%1").arg(index), QStringLiteral("Ann %1").arg(index)),
                       headerBenchPerson(QStringLiteral("b%1").arg(index), QStringLiteral("Bob %1").arg(index))};
    return in;
}

void BM_ChatHeaderRoomSwitch(benchmark::State& state)
{
    const bool rebuilt = state.range(0) == 1;
    StateContainer root;
    StateContainer scope(root, std::vector<ProviderOverride>{
                                   chatPaneProvider.overrideWith([](StateContainer&) {
                                       return std::make_unique<ValueNotifier<ChatPane>>(ChatPane::primary);
                                   }),
                                   chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                               });
    if (rebuilt) {
        // Threads under the odd rooms add a button there: the parts differ at every switch.
        QList<ChatRoom> rooms;
        for (int i = 1; i < 64; i += 2) {
            ChatRoom thread;
            thread.id = QStringLiteral("thread-%1").arg(i);
            thread.type = ChatRoomType::group;
            thread.parentRoomId = QStringLiteral("room-%1").arg(i);
            rooms.append(thread);
        }
        root.read(roomsNotifierProvider).setRooms(rooms);
    }
    QWidget window;
    window.resize(1200, 120);
    auto* header = new ChatHeader(scope, &window);
    header->setGeometry(0, 0, 1200, ChatHeader::kWideHeight);
    window.show();
    header->setInputs(headerBenchRoom(0));
    QCoreApplication::processEvents();
    int next = 1;
    double totalMs = 0;
    for (auto _ : state) {
        ChatHeaderInputs in = headerBenchRoom(next % 64);
        ++next;
        const auto start = std::chrono::steady_clock::now();
        header->setInputs(std::move(in));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(header->title());
    }
    state.counters["switch_ms"] = totalMs / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_ChatHeaderRoomSwitch)->ArgName("rebuilt")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // A whole room switch has one 16 ms frame (it takes 12-14 ms today) for the list, the
    // transcript, the composer and the header: the header's share is 2 ms, rebuilt or kept.
    tolvik::bench::benchTarget("BM_ChatHeaderRoomSwitch", "switch_ms", 2, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
