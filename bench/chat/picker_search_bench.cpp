// One keystroke in a share picker: every room's name and threads matched
// against the query and nested (5,000 rooms, 20,000 threads).
#include "bench_verdicts.h"
#include "models/chat/rooms/chat_room.h"
#include "screens/chat/utils/picker_sections.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <QList>
#include <QString>

namespace {

struct PickerSearchBenchRooms
{
    QList<tolvik::ChatRoom> rooms;
    QHash<QString, QList<tolvik::ChatRoom>> threadsByRoom;
    QHash<QString, QStringList> titlesByRoom; // worked out once, as a picker holds them
};

const PickerSearchBenchRooms& pickerSearchBenchRooms()
{
    static const PickerSearchBenchRooms data = [] {
        static const char* const words[] = {"Design", "Launch", "Support", "Growth", "Ops", "Billing", "Hiring",
                                            "Roadmap", "Release", "Research", "Sales", "Docs"};
        PickerSearchBenchRooms out;
        for (int r = 0; r < 5000; ++r) {
            tolvik::ChatRoom room;
            room.id = QStringLiteral("room-%1").arg(r);
            room.name = QStringLiteral("%1 %2 team %3").arg(QLatin1String(words[r % 12]), QLatin1String(words[(r / 12) % 12])).arg(r);
            room.type = tolvik::ChatRoomType::group;
            out.rooms.append(room);
            QList<tolvik::ChatRoom> threads;
            for (int t = 0; t < 4; ++t) {
                tolvik::ChatRoom thread;
                thread.id = QStringLiteral("thread-%1-%2").arg(r).arg(t);
                thread.parentRoomId = room.id;
                thread.name = QStringLiteral("%1 follow-up %2 on %3").arg(QLatin1String(words[(r + t) % 12])).arg(t).arg(r);
                threads.append(thread);
            }
            out.threadsByRoom.insert(room.id, threads);
            out.titlesByRoom.insert(room.id, tolvik::pickerThreadTitles(threads));
        }
        return out;
    }();
    return data;
}

void pickerSearchBenchQuery(benchmark::State& state, const QString& query)
{
    const PickerSearchBenchRooms& data = pickerSearchBenchRooms();
    for (auto _ : state) {
        int listed = 0;
        for (const tolvik::ChatRoom& room : data.rooms) {
            static const QList<tolvik::ChatRoom> none;
            const auto threads = data.threadsByRoom.constFind(room.id);
            const auto titles = data.titlesByRoom.constFind(room.id);
            const auto nesting = tolvik::nestPickerThreads(
                room.name ? *room.name : QString(), query, threads != data.threadsByRoom.cend() ? *threads : none,
                false, titles != data.titlesByRoom.cend() ? &*titles : nullptr);
            if (nesting)
                listed += 1 + int(nesting->visibleThreads.size());
        }
        benchmark::DoNotOptimize(listed);
    }
}

void pickerSearchBenchWord(benchmark::State& state)
{
    pickerSearchBenchQuery(state, QStringLiteral("launch"));
}
void pickerSearchBenchThreadHit(benchmark::State& state)
{
    pickerSearchBenchQuery(state, QStringLiteral("follow-up 3 on 49"));
}
void pickerSearchBenchBlank(benchmark::State& state)
{
    pickerSearchBenchQuery(state, QStringLiteral("   "));
}

} // namespace

BENCHMARK(pickerSearchBenchWord)->Unit(benchmark::kMillisecond);
BENCHMARK(pickerSearchBenchThreadHit)->Unit(benchmark::kMillisecond);
BENCHMARK(pickerSearchBenchBlank)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    // The list answers a keystroke in the frame that shows the key: 16 ms over 5,000 rooms.
    tolvik::bench::benchTarget("pickerSearchBench", "", 16, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
