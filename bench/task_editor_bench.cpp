// The task page's link picker and section rows, offscreen under the app's theme.
// - taskEditorBenchPickerAppendPage: a picker holding 19 pages of 100 options
//   takes its 20th page (2,000 options in all); one iteration is that page's
//   arrival, the merge and the repaint. Target: under 4 ms.
// - taskEditorBenchEntityRowsScroll: 500 TaskEntityRows in a KeyedList; one
//   iteration is one scroll frame (move, lay out, bind, paint). Target: under
//   16 ms a frame (60 frames a second).
// Counters: median and worst frame in ms, the options listed, the live rows.
#include "bench_support.h"
#include "utils/async/completer.h"
#include "widgets/common/keyed_list.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/tasks/task_link_picker.h"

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

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
