// Scrolling a KeyedList of 100,000 interactive rows, offscreen. One iteration is
// one frame: move the scroll bar, let the list lay out (building, binding and
// placing rows), handle what that posted, and render the list into a QImage.
// Counters: rows on screen, live and created row widgets, and the resident
// memory the list added (list_MB, a process RSS difference).
#include "widgets/common/keyed_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QToolButton>

#include <chrono>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {

constexpr int kBenchRows = 100000;
constexpr int kBenchRowsOnScreen = 60;
constexpr int kBenchMeanRowHeight = 24;

double benchResidentMb()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A typical sidebar row: avatar, title, a line of detail and a button.
class BenchRows : public tolvik::KeyedListDelegate
{
public:
    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* row = new QWidget(parent);
        auto* box = new QHBoxLayout(row);
        box->setContentsMargins(8, 0, 8, 0);
        auto* avatar = new QLabel(QStringLiteral("AB"), row);
        avatar->setFixedSize(16, 16);
        auto* title = new QLabel(row);
        title->setObjectName(QStringLiteral("title"));
        auto* detail = new QLabel(row);
        detail->setObjectName(QStringLiteral("detail"));
        auto* button = new QToolButton(row);
        button->setText(QStringLiteral("..."));
        box->addWidget(avatar);
        box->addWidget(title, 1);
        box->addWidget(detail);
        box->addWidget(button);
        return row;
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        row->findChild<QLabel*>(QStringLiteral("title"))->setText(key);
        row->findChild<QLabel*>(QStringLiteral("detail"))->setText(QString::number(key.size()));
    }

    // 16, 24 or 32: mean 24, so 60 rows fill 1440 px.
    int measureRow(QWidget*, const QString& key, int) const override
    {
        return 16 + int(qHash(key) % 3) * 8;
    }

    int estimateHeight(const QString&, int) const override { return kBenchMeanRowHeight; }
};

void warmUpToolkit()
{
    // Fonts, style and the backing store load once per process, not per list.
    QWidget w;
    auto* box = new QHBoxLayout(&w);
    box->addWidget(new QLabel(QStringLiteral("warm up"), &w));
    box->addWidget(new QToolButton(&w));
    w.resize(200, 40);
    w.show();
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    w.render(&img);
    QCoreApplication::processEvents();
}

std::unique_ptr<tolvik::KeyedList> makeBenchList()
{
    auto list = std::make_unique<tolvik::KeyedList>();
    list->setDelegate(std::make_unique<BenchRows>());
    QStringList keys;
    keys.reserve(kBenchRows);
    for (int i = 0; i < kBenchRows; ++i)
        keys.append(QStringLiteral("conversation-%1").arg(i));
    list->setKeys(keys);
    keys.clear();
    list->resize(480, kBenchRowsOnScreen * kBenchMeanRowHeight);
    // Laid out as shown but never painted to a window: each frame is painted once, by render().
    list->setAttribute(Qt::WA_DontShowOnScreen);
    list->show();
    QCoreApplication::processEvents();
    return list;
}

void benchFrame(tolvik::KeyedList* list, int value, QImage* frame, double* layoutMs, double* paintMs)
{
    using BenchClock = std::chrono::steady_clock;
    const auto start = BenchClock::now();
    list->verticalScrollBar()->setValue(value);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto laidOut = BenchClock::now();
    list->render(frame);
    benchmark::DoNotOptimize(frame->constBits());
    const auto painted = BenchClock::now();
    *layoutMs += std::chrono::duration<double, std::milli>(laidOut - start).count();
    *paintMs += std::chrono::duration<double, std::milli>(painted - laidOut).count();
}

// The list's own footprint: resident memory added by building the list of
// 100,000 keys and scrolling it end to end once. Runs first, in a fresh heap.
void BM_KeyedListMemory(benchmark::State& state)
{
    warmUpToolkit();
    QImage frame(480, kBenchRowsOnScreen * kBenchMeanRowHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const double before = benchResidentMb();
        auto list = makeBenchList();
        double layoutMs = 0;
        double paintMs = 0;
        const int max = list->verticalScrollBar()->maximum();
        for (int value = 0; value <= max; value += max / 50)
            benchFrame(list.get(), value, &frame, &layoutMs, &paintMs);
        state.counters["list_MB"] = benchResidentMb() - before;
        state.counters["created_rows"] = list->createdRowCount();
    }
}
BENCHMARK(BM_KeyedListMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// range(0): pixels per frame; 0 jumps to a random place each frame.
void BM_KeyedListScrollFrame(benchmark::State& state)
{
    warmUpToolkit();
    QImage frame(480, kBenchRowsOnScreen * kBenchMeanRowHeight, QImage::Format_ARGB32_Premultiplied);
    auto list = makeBenchList();
    QScrollBar* bar = list->verticalScrollBar();
    QRandomGenerator rng(11);
    const int step = static_cast<int>(state.range(0));
    int value = 0;
    double onScreen = 0;
    double layoutMs = 0;
    double paintMs = 0;
    for (auto _ : state) {
        if (step == 0)
            value = static_cast<int>(rng.bounded(bar->maximum() + 1));
        else
            value = value + step > bar->maximum() ? 0 : value + step;
        benchFrame(list.get(), value, &frame, &layoutMs, &paintMs);
        onScreen += list->visibleKeys().size();
    }
    const double frames = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["rows_on_screen"] = onScreen / frames;
    state.counters["layout_ms"] = layoutMs / frames;
    state.counters["paint_ms"] = paintMs / frames;
    state.counters["live_rows"] = list->liveRowCount();
    state.counters["created_rows"] = list->createdRowCount();
}
BENCHMARK(BM_KeyedListScrollFrame)->ArgName("px_per_frame")->Arg(24)->Arg(240)->Arg(1440)->Arg(0)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
