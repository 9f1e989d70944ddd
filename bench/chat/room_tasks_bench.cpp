// Building the room tasks panel for a room of 1,000 tasks: its figures and the cards it shows
// first (target under 5 ms; cards are built a batch at a time as the list scrolls).
#include "models/linked_work_views/room_tasks_view.h"
#include "providers/linked_work_state/room_tasks.h"
#include "providers/state/state_container.h"
#include "screens/chat/room_tasks/room_tasks_panel.h"

#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace {

using namespace tolvik;

// No reread is ever due while the bench runs.
class RoomTasksBenchScheduler final : public Scheduler
{
public:
    TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

TaskRoomRead roomOfTasks(int count)
{
    TaskRoomRead read;
    const TaskStatus statuses[] = {TaskStatus::todo, TaskStatus::inProgress, TaskStatus::done, TaskStatus::cancelled,
                                   TaskStatus::backlog};
    for (int i = 0; i < count; ++i) {
        TaskData data;
        data.id = QStringLiteral("task-%1").arg(i);
        data.title = QStringLiteral("Task number %1 with a title of ordinary length").arg(i);
        data.description = QStringLiteral("What is to be done, in a sentence or two.");
        data.status = statuses[i % 5];
        data.priority = i % 3 == 0 ? TaskPriority::high : TaskPriority::medium;
        TaskAssignment assignee;
        assignee.actorId = QStringLiteral("u%1").arg(i % 7);
        assignee.userName = QStringLiteral("Person %1").arg(i % 7);
        data.questTeam = {assignee};
        read.tasks.append(Task(std::move(data)));
        if (i % 4 == 0)
            read.counts.insert(read.tasks.back()->id, TaskRoomCount{i % 3, 3});
    }
    return read;
}

void roomTasksBenchFigures(benchmark::State& state)
{
    const TaskRoomRead read = roomOfTasks(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(roomTasksFiguresLine(roomTasksFigures(read.tasks)));
}
BENCHMARK(roomTasksBenchFigures)->Unit(benchmark::kMicrosecond);

void roomTasksBenchPanel(benchmark::State& state)
{
    RoomTasksBenchScheduler scheduler;
    const TaskRoomRead read = roomOfTasks(1000);
    StateContainer root;
    StateContainer scope(root, {roomTasksProvider.overrideWith([&](StateContainer&, const QString& roomId) {
        RoomTasksReader reader;
        reader.read = [read](QString) -> QCoro::Task<TaskRoomRead> { co_return read; };
        return std::make_unique<RoomTasksNotifier>(roomId, reader, scheduler, nullptr, std::nullopt,
                                                   RoomTasksNotifier::Reconnect{});
    })});
    // The room's tasks are read once; the bench measures the panel over them.
    (void)scope.read(roomTasksProvider(QStringLiteral("r1"))).state();
    QApplication::processEvents();
    int cards = 0;
    for (auto _ : state) {
        RoomTasksPanelConfig config;
        config.roomId = QStringLiteral("r1");
        config.roomName = QStringLiteral("design");
        RoomTasksPanel panel(scope, std::move(config));
        cards = panel.builtCards();
        benchmark::DoNotOptimize(panel.figuresText());
    }
    state.counters["cards"] = cards;
}
BENCHMARK(roomTasksBenchPanel)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("roomTasksBenchPanel", "", 5, "ms");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return tolvik::bench::benchVerdictMain(argc, argv);
}
