// The task page's link picker and section rows, offscreen under the app's theme.
// - taskEditorBenchPickerAppendPage: a picker holding 19 pages of 100 options
//   takes its 20th page (2,000 options in all); one iteration is that page's
//   arrival, the merge and the repaint. Target: under 4 ms.
// - taskEditorBenchEntityRowsScroll: 500 TaskEntityRows in a KeyedList; one
//   iteration is one scroll frame (move, lay out, bind, paint). Target: under
//   16 ms a frame (60 frames a second).
// - taskEditorBenchOpenCachedTask: with 10,000 tasks in the store, one iteration opens the page of
//   a cached task and paints it. Target: under 60 ms to the first paint.
// - taskEditorBenchTitleKeystroke: with the page open over those tasks, one iteration is one title
//   keystroke: the store's update, the lists derived from it and the page's redraw, before paint.
//   Target: under 5 ms median.
// Counters: median and worst frame in ms, the options listed, the live rows.
#include "bench_support.h"
#include "bench_task_store.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "screens/tasks/editor/task_editor.h"
#include "widgets/document_editor/entity_title_field.h"
#include "utils/async/completer.h"
#include "widgets/common/keyed_list.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/tasks/links/task_link_picker.h"

#include <benchmark/benchmark.h>

#include <QScrollBar>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr int kPickerPages = 20;
constexpr int kPickerPageSize = 100;
constexpr int kEntityRows = 500;
constexpr int kStoreTasks = 10000;

tolvik::TaskLinkPage taskEditorBenchPage(int index)
{
    tolvik::TaskLinkPage page;
    for (int i = 0; i < kPickerPageSize; ++i) {
        tolvik::TaskLinkOption option;
        const int n = index * kPickerPageSize + i;
        option.id = QStringLiteral("t%1").arg(n);
        option.title = QStringLiteral("Task number %1 of the launch").arg(n);
        option.status = static_cast<tolvik::TaskStatus>(n % 6);
        if (n % 7 == 0)
            option.badge = QStringLiteral("ENG-%1").arg(n);
        page.options.append(std::move(option));
    }
    if (index + 1 < kPickerPages)
        page.nextCursor = QStringLiteral("p%1").arg(index + 1);
    return page;
}

// A picker in a shown window whose pages the bench hands over one by one.
struct TaskEditorBenchPicker
{
    TaskEditorBenchPicker()
    {
        tolvik::TaskLinkPickerOptions options;
        options.onRemove = [](QString) {};
        options.searchPage = [this](QString, std::optional<QString>) {
            requests.emplace_back();
            return requests.back().task();
        };
        window.resize(320, 420);
        body = new tolvik::TaskLinkPickerBody({QStringLiteral("t3")}, QStringLiteral("task"), [](QString) {},
                                              options, nullptr, &window);
        body->resize(300, 400);
        window.show();
    }

    // Hands over page `index` to the request waiting for it.
    void deliver(int index)
    {
        if (requests.empty())
            body->loadMore();
        tolvik::Completer<tolvik::TaskLinkPage> answer = requests.front();
        requests.pop_front();
        answer.complete(taskEditorBenchPage(index));
    }

    QWidget window;
    tolvik::TaskLinkPickerBody* body = nullptr;
    std::deque<tolvik::Completer<tolvik::TaskLinkPage>> requests;
};

void taskEditorBenchPickerAppendPage(benchmark::State& state)
{
    std::vector<double> frames;
    qsizetype listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto picker = std::make_unique<TaskEditorBenchPicker>();
        for (int page = 0; page + 1 < kPickerPages; ++page) {
            picker->deliver(page);
            tolvik::bench::settleAndPaint(picker->body);
        }
        picker->body->loadMore();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        picker->deliver(kPickerPages - 1);
        tolvik::bench::settleAndPaint(picker->body);
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        listed = picker->body->shownOptions().size();
        picker.reset();
        state.ResumeTiming();
    }
    tolvik::bench::reportFrames(state, frames);
    state.counters["options"] = double(listed);
}
BENCHMARK(taskEditorBenchPickerAppendPage)->Unit(benchmark::kMillisecond)->Iterations(30);

class TaskEditorBenchRows final : public tolvik::KeyedListDelegate
{
public:
    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* row = new tolvik::TaskEntityRow({}, parent);
        row->setHoverAvailable(true);
        return row;
    }
    void bindRow(QWidget* row, const QString& key) override
    {
        const int n = key.mid(1).toInt();
        tolvik::TaskEntityRowInputs inputs;
        inputs.title = QStringLiteral("Linked document %1").arg(n);
        inputs.icon = 0xE0CC;
        inputs.subtitle = QStringLiteral("Updated %1 minutes ago").arg(n % 60);
        if (n % 3 == 0)
            inputs.status = QStringLiteral("Maya: the build is green");
        inputs.unreadCount = n % 5;
        if (n % 11 == 0)
            inputs.error = QStringLiteral("Couldn't reach the computer");
        inputs.meta = n % 2 ? std::optional<QString>(QStringLiteral("Thread")) : std::nullopt;
        inputs.opens = true;
        inputs.movable = true;
        inputs.removable = true;
        static_cast<tolvik::TaskEntityRow*>(row)->setInputs(std::move(inputs));
    }
    int measureRow(QWidget* row, const QString&, int) const override { return row->sizeHint().height(); }
    int estimateHeight(const QString&, int) const override { return 56; }
};

void taskEditorBenchEntityRowsScroll(benchmark::State& state)
{
    tolvik::KeyedList list;
    list.setDelegate(std::make_unique<TaskEditorBenchRows>());
    QStringList keys;
    for (int i = 0; i < kEntityRows; ++i)
        keys << QStringLiteral("r%1").arg(i);
    list.setKeys(keys);
    list.resize(760, 720);
    list.show();
    tolvik::bench::settleAndPaint(&list);
    std::vector<double> frames;
    int value = 0;
    for (auto _ : state) {
        const int maximum = list.verticalScrollBar()->maximum();
        // A brisk wheel: about a third of the view per frame, down and back again.
        value += 240;
        if (value > maximum)
            value = 0;
        frames.push_back(tolvik::bench::scrollFrame(&list, value));
    }
    tolvik::bench::reportFrames(state, frames);
    state.counters["live_rows"] = double(list.liveRowCount());
}
BENCHMARK(taskEditorBenchEntityRowsScroll)->Unit(benchmark::kMillisecond);

// A window's state over a task store holding 10,000 tasks, as the gallery fixture builds it.
struct TaskEditorBenchWindow
{
    TaskEditorBenchWindow()
    {
        std::vector<tolvik::ProviderOverride> overrides = tolvik::taskListProvidersInScope();
        overrides.push_back(tolvik::taskRulesClockProvider.overrideWith([](tolvik::StateContainer&) {
            return std::make_unique<tolvik::ValueNotifier<tolvik::Clock*>>(&tolvik::Clock::instance());
        }));
        overrides.push_back(tolvik::bench::stillTaskStoreInScope(scheduler, slots, QStringLiteral("user-1")));
        scope = std::make_unique<tolvik::StateContainer>(root, std::move(overrides));
        QList<tolvik::Task> tasks;
        tasks.reserve(kStoreTasks);
        const tolvik::Instant now = tolvik::Clock::instance().now();
        for (int i = 0; i < kStoreTasks; ++i) {
            tolvik::TaskData task;
            task.id = QStringLiteral("t%1").arg(i);
            task.title = QStringLiteral("Task number %1 of the launch").arg(i);
            task.description = QStringLiteral("What needs doing for step %1, and why it matters.").arg(i);
            task.createdBy = QStringLiteral("user-1");
            task.createdAt = now.plusMillis(-qint64(i) * 60000);
            task.updatedAt = task.createdAt;
            task.status = static_cast<tolvik::TaskStatus>(i % 6);
            task.canEdit = true;
            if (i > 0 && i % 10 != 0)
                task.parentLinkIds = {QStringLiteral("t%1").arg(i - i % 10)};
            tasks.append(tolvik::Task(std::move(task)));
        }
        scope->read(tolvik::taskProvider).put(tasks);
        host.resize(1024, 760);
        host.show();
    }

    tolvik::bench::StillScheduler scheduler;
    tolvik::AccountSlots slots;
    tolvik::StateContainer root;
    std::unique_ptr<tolvik::StateContainer> scope;
    QWidget host;
};

tolvik::TaskEditor* taskEditorBenchOpen(TaskEditorBenchWindow& window, const QString& taskId)
{
    tolvik::TaskEditorConfig config;
    config.taskId = taskId;
    config.showBreadcrumb = true;
    auto* page = new tolvik::TaskEditor(*window.scope, std::move(config), &window.host);
    page->resize(window.host.size());
    page->show();
    return page;
}

void taskEditorBenchOpenCachedTask(benchmark::State& state)
{
    TaskEditorBenchWindow window;
    std::vector<double> frames;
    int n = 0;
    for (auto _ : state) {
        using BenchClock = std::chrono::steady_clock;
        const auto start = BenchClock::now();
        tolvik::TaskEditor* page = taskEditorBenchOpen(window, QStringLiteral("t%1").arg((n++ * 10) % kStoreTasks));
        tolvik::bench::settleAndPaint(&window.host);
        frames.push_back(std::chrono::duration<double, std::milli>(BenchClock::now() - start).count());
        state.PauseTiming();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    tolvik::bench::reportFrames(state, frames);
}
BENCHMARK(taskEditorBenchOpenCachedTask)->Unit(benchmark::kMillisecond)->Iterations(40);

void taskEditorBenchTitleKeystroke(benchmark::State& state)
{
    TaskEditorBenchWindow window;
    tolvik::TaskEditor* page = taskEditorBenchOpen(window, QStringLiteral("t5000"));
    tolvik::bench::settleAndPaint(&window.host);
    QString title = QStringLiteral("Task number 5000 of the launch");
    std::vector<double> frames;
    for (auto _ : state) {
        using BenchClock = std::chrono::steady_clock;
        title += QLatin1Char('x');
        const auto start = BenchClock::now();
        Q_EMIT page->titleField()->textEdited(title);
        // The store's batched change reaches its listeners; the paint is not counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        frames.push_back(std::chrono::duration<double, std::milli>(BenchClock::now() - start).count());
        state.PauseTiming();
        tolvik::bench::settleAndPaint(&window.host);
        state.ResumeTiming();
    }
    tolvik::bench::reportFrames(state, frames);
    delete page;
}
BENCHMARK(taskEditorBenchTitleKeystroke)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("taskEditorBenchPickerAppendPage", "worst_ms", 4, "ms");
    tolvik::bench::benchTarget("taskEditorBenchEntityRowsScroll", "worst_ms", 16, "ms");
    tolvik::bench::benchTarget("taskEditorBenchOpenCachedTask", "worst_ms", 60, "ms");
    tolvik::bench::benchTarget("taskEditorBenchTitleKeystroke", "median_ms", 5, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
