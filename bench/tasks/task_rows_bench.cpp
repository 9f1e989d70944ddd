// The task data layer's per-row work: mapping backend rows to tasks (a task list page
// or a batch read), the task cache's write and read of the record form, and one edit
// applied to the local task. Counters print each figure beside its target:
// map 10,000 rows <= 150 ms on one core, toJson + fromJson of 10,000 tasks <= 200 ms,
// a three-field patch < 5 us; and the task store's share of one optimistic edit on
// 10,000 tasks (copy the state's list, replace one task by an edited copy, drop the old
// state), which with the change signal must stay within 2 ms.
#include "bench_main.h"
#include "models/tasks/records/task_patch.h"
#include "models/tasks/records/task.h"
#include "models/tasks/records/task_api_row.h"
#include "utils/json/json.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kTaskRowsBenchCount = 10000;

// A row as a task list page carries it: the common fields, two assignees, a parent,
// a stage blocker now and then.
tolvik::Json taskRowsBenchRow(int i)
{
    using tolvik::Json;
    const std::string id = "task-" + std::to_string(i);
    Json row{{"id", id},
             {"title", "Prepare the quarterly report " + std::to_string(i)},
             {"description", "Collect the numbers, write the summary and send it to the board."},
             {"status", i % 3 == 0 ? "in_progress" : "todo"},
             {"priority", i % 2 == 0 ? "high" : "medium"},
             {"estimated_hours", 2.5},
             {"time_spent", 1},
             {"parent_link_ids", Json::array({"goal-" + std::to_string(i % 50)})},
             {"parent_links", Json::array({Json{{"parent_task_id", "goal-" + std::to_string(i % 50)},
                                                {"parent_title", "Grow revenue"},
                                                {"parent_planning_role", "goal"}}})},
             {"task_assignments", Json::array({Json{{"id", "as-" + std::to_string(i)},
                                                    {"task_id", id},
                                                    {"actor_id", "user-1"},
                                                    {"is_admin", true},
                                                    {"assigned_at", "2026-01-02T03:04:05.123456Z"},
                                                    {"assigned_by", "user-1"},
                                                    {"user_name", "Ann Lee"}},
                                               Json{{"id", "as2-" + std::to_string(i)},
                                                    {"task_id", id},
                                                    {"actor_id", "agent-7"},
                                                    {"actor_kind", "agent"},
                                                    {"assigned_at", "2026-01-02T03:04:05Z"},
                                                    {"assigned_by", "user-1"}}})},
             {"skill_tags", Json::array({"finance", "writing"})},
             {"input_costs", Json{{"credits", 2}}},
             {"output_rewards", Json{{"knowledge", 5}, {"time", 1.5}}},
             {"due_date", "2026-03-01T17:00:00Z"},
             {"created_by", "user-1"},
             {"user_id", "user-1"},
             {"created_at", "2026-01-01T09:00:00.000Z"},
             {"updated_at", "2026-01-05T10:11:12.345678Z"},
             {"team_id", "team-1"},
             {"position", i * 1.0},
             {"subtask_count", 3},
             {"subtask_done_count", 1},
             {"visibility", "team"},
             {"can_edit", true},
             {"metadata", Json{{"origin", "import"}}}};
    if (i % 10 == 0)
        row["blockers"] = Json::array({Json{{"id", "b-" + std::to_string(i)}, {"task_id", id}, {"reason", "waiting"}}});
    return row;
}

const tolvik::Json& taskRowsBenchRows()
{
    static const tolvik::Json rows = [] {
        tolvik::Json list = tolvik::Json::array();
        for (int i = 0; i < kTaskRowsBenchCount; ++i)
            list.push_back(taskRowsBenchRow(i));
        return list;
    }();
    return rows;
}

void taskRowsBenchReport(benchmark::State& state, double totalMs, double targetMs)
{
    const double perRun = totalMs / double(state.iterations());
    state.counters["ms_per_10k"] = perRun;
    state.counters["target_ms"] = targetMs;
    state.counters["within_target"] = perRun <= targetMs ? 1 : 0;
}

void BM_TaskRowsMap10k(benchmark::State& state)
{
    const tolvik::Json& rows = taskRowsBenchRows();
    const tolvik::Instant now = tolvik::Instant::fromSeconds(1767225600);
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QList<tolvik::Task> tasks = tolvik::tasksFromApiRows(rows, now);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (tasks.size() != kTaskRowsBenchCount)
            state.SkipWithError("mapped fewer tasks than rows");
        benchmark::DoNotOptimize(tasks);
    }
    taskRowsBenchReport(state, totalMs, 150);
}
BENCHMARK(BM_TaskRowsMap10k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TaskRowsRecordFormBothWays10k(benchmark::State& state)
{
    const QList<tolvik::Task> tasks = tolvik::tasksFromApiRows(taskRowsBenchRows(), tolvik::Instant::fromSeconds(0));
    QList<tolvik::Task> back;
    back.reserve(tasks.size());
    double totalMs = 0;
    for (auto _ : state) {
        back.clear();
        const auto start = std::chrono::steady_clock::now();
        for (const tolvik::Task& task : tasks)
            back.append(tolvik::Task::fromJson(task.toJson()));
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (back != tasks)
            state.SkipWithError("a task did not come back the same");
    }
    taskRowsBenchReport(state, totalMs, 200);
}
BENCHMARK(BM_TaskRowsRecordFormBothWays10k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TaskRowsApplyThreeFieldPatch(benchmark::State& state)
{
    const tolvik::Task task = tolvik::taskFromApiRow(taskRowsBenchRow(1), tolvik::Instant::fromSeconds(0));
    const tolvik::TaskPatchMap patch{{QStringLiteral("title"), tolvik::Json("Send the report")},
                                     {QStringLiteral("status"), tolvik::TaskStatus::done},
                                     {QStringLiteral("dueDate"), tolvik::Json("2026-03-02T17:00:00Z")}};
    for (auto _ : state)
        benchmark::DoNotOptimize(tolvik::applyTaskPatch(task, patch));
    state.counters["us_per_patch"] =
        benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["target_us"] = 5;
}
BENCHMARK(BM_TaskRowsApplyThreeFieldPatch);

// The store's state is an immutable list: an edit copies the list (one shared record per
// task, so one pointer each), detaches the edited task alone and lets the old state go.
void BM_TaskRowsStoreEditOne10k(benchmark::State& state)
{
    QList<tolvik::Task> current = tolvik::tasksFromApiRows(taskRowsBenchRows(), tolvik::Instant::fromSeconds(0));
    const QString editedId = QStringLiteral("task-%1").arg(kTaskRowsBenchCount / 2);
    double totalMs = 0;
    int flips = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QList<tolvik::Task> next = current;
        const auto at = std::find_if(next.cbegin(), next.cend(),
                                     [&editedId](const tolvik::Task& task) { return task->id == editedId; });
        const qsizetype index = at - next.cbegin();
        tolvik::Task& edited = next[index];
        const bool done = edited->status == tolvik::TaskStatus::done;
        edited.edit().status = done ? tolvik::TaskStatus::todo : tolvik::TaskStatus::done;
        current = std::move(next);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        flips += done ? 0 : 1;
        benchmark::DoNotOptimize(current);
    }
    if (flips == 0)
        state.SkipWithError("the edit never landed");
    state.counters["sizeof_task_bytes"] = double(sizeof(tolvik::Task));
    state.counters["record_bytes"] = double(sizeof(tolvik::TaskData));
    taskRowsBenchReport(state, totalMs, 2);
}
BENCHMARK(BM_TaskRowsStoreEditOne10k)->Unit(benchmark::kMillisecond)->Iterations(50);

// For comparison: what the same detach cost while a task was its record by value (every
// record of the list copied).
void BM_TaskRowsCopyRecordsByValue10k(benchmark::State& state)
{
    const QList<tolvik::Task> tasks = tolvik::tasksFromApiRows(taskRowsBenchRows(), tolvik::Instant::fromSeconds(0));
    std::vector<tolvik::TaskData> records;
    records.reserve(std::size_t(tasks.size()));
    for (const tolvik::Task& task : tasks)
        records.push_back(*task);
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<tolvik::TaskData> copy = records;
        benchmark::DoNotOptimize(copy);
        copy = {};
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetLabel("records by value");
    // Only a figure to compare the store's edit with: the design it stands for is gone, so it is
    // held to no target (it was judged against the store's 2 ms and missed by its nature).
    state.counters["ms_per_10k"] = totalMs / double(state.iterations());
}
BENCHMARK(BM_TaskRowsCopyRecordsByValue10k)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
