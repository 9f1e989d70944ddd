// What a keystroke in the meeting room picker costs over 1,000 rooms (target under 2 ms): the
// rooms a recording may be filed in with their names already known, and the picker taking the
// new search text and listing its rows again.
#include "bench_main.h"
#include "models/chat/rooms/meeting_rooms.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "screens/meetings/meeting_room_picker.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHash>

namespace {

QList<tolvik::ChatRoom> roomPickerBenchRooms()
{
    QList<tolvik::ChatRoom> rooms;
    for (int i = 0; i < 1000; ++i) {
        tolvik::ChatRoom room;
        room.id = QStringLiteral("room-%1").arg(i);
        room.name = QStringLiteral("%1 room %2").arg(i % 9 == 0 ? QStringLiteral("Design") : QStringLiteral("Sales")).arg(i);
        room.type = i % 5 == 0 ? tolvik::ChatRoomType::direct : tolvik::ChatRoomType::group;
        room.teamId = i % 4 == 0 ? QStringLiteral("w2") : QStringLiteral("w1");
        room.visibility = i % 3 == 0 ? tolvik::RoomVisibility::private_ : tolvik::RoomVisibility::workspace;
        room.lastMessageAt = tolvik::Instant::fromSeconds(1'700'000'000 + i * 37 % 1000);
        rooms.append(room);
    }
    return rooms;
}

// Typing "design" and taking it back again.
const QStringList& roomPickerBenchKeystrokes()
{
    static const QStringList keys = {QStringLiteral("d"), QStringLiteral("de"), QStringLiteral("des"),
                                     QStringLiteral("desi"), QStringLiteral("design"), QStringLiteral("desi"),
                                     QStringLiteral("des"), QStringLiteral("de"), QStringLiteral("d"), QString()};
    return keys;
}

void roomPickerBenchRecordable1000(benchmark::State& state)
{
    const QList<tolvik::ChatRoom> rooms = roomPickerBenchRooms();
    QHash<QString, QString> names;
    for (const tolvik::ChatRoom& room : rooms)
        names.insert(room.id, *room.name);
    const tolvik::RoomDisplayName nameOf = [&names](const tolvik::ChatRoom& room) { return names.value(room.id); };
    if (tolvik::recordableRooms(rooms, QString(), nameOf, QStringLiteral("w1")).isEmpty())
        state.SkipWithError("no room is offered");
    int index = 0;
    for (auto _ : state) {
        const QStringList& keys = roomPickerBenchKeystrokes();
        const QList<tolvik::ChatRoom> offered
            = tolvik::recordableRooms(rooms, keys.at(index++ % keys.size()), nameOf, QStringLiteral("w1"));
        benchmark::DoNotOptimize(offered);
    }
}
BENCHMARK(roomPickerBenchRecordable1000)->Unit(benchmark::kMicrosecond);

void roomPickerBenchKeystroke1000(benchmark::State& state)
{
    tolvik::StateContainer root;
    tolvik::StateContainer window(root, std::vector<tolvik::ProviderOverride>{
        tolvik::chatRoomsProvider.overrideWithValue(tolvik::ChatRoomList(roomPickerBenchRooms()))});
    tolvik::MeetingRoomPicker picker(window, QStringLiteral("Post to chat"), QStringLiteral("New meeting room"));
    int index = 0;
    for (auto _ : state) {
        const QStringList& keys = roomPickerBenchKeystrokes();
        picker.setSearchText(keys.at(index++ % keys.size()));
        benchmark::DoNotOptimize(picker.options().size());
    }
}
BENCHMARK(roomPickerBenchKeystroke1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tolvik::bench::benchTarget("roomPickerBenchRecordable1000", "", 2000, "us");
    tolvik::bench::benchTarget("roomPickerBenchKeystroke1000", "", 2, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
