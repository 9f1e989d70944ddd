// Re-laying a linked column page with an open item when the window is
// resized (target under 2 ms); a width change alone must build no widget,
// which the "rebuilt" counter reports (expected 0).
#include "providers/linked_work/linked_column_controller.h"
#include "providers/state/state_container.h"
#include "screens/work/linked_column_page.h"

#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace {

QWidget* linkedBenchContent(tolvik::StateContainer&, const tolvik::LinkedColumnItem& item,
                            const std::function<void()>&)
{
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    for (int i = 0; i < 40; ++i)
        layout->addWidget(new QLabel(item.key() + QStringLiteral(" line %1").arg(i)));
    return content;
}

void linkedColumnBenchResize(benchmark::State& state)
{
    tolvik::StateContainer container;
    tolvik::LinkedColumnController controller;
    QWidget window;
    window.resize(1600, 900);
    tolvik::LinkedColumnPageConfig config;
    config.controller = &controller;
    config.subjectKey = QStringLiteral("task:t1");
    config.title = QStringLiteral("Linked to this task");
    config.itemContent = &linkedBenchContent;
    config.header = [](const tolvik::LinkedColumnState& column) {
        auto* header = new QWidget();
        if (QWidget* toggle = column.toggleButton())
            toggle->setParent(header);
        return header;
    };
    config.body = [](const tolvik::LinkedColumnState&) {
        auto* body = new QWidget();
        auto* layout = new QVBoxLayout(body);
        for (int i = 0; i < 60; ++i)
            layout->addWidget(new QLabel(QStringLiteral("primary line %1").arg(i)));
        return body;
    };
    config.list = [] { return new QLabel(QStringLiteral("linked work")); };
    auto* page = new tolvik::LinkedColumnPage(container, std::move(config), &window);
    page->setGeometry(0, 0, 1600, 900);
    window.show();
    controller.open(tolvik::LinkedColumnItem::task(QStringLiteral("t2")));
    QApplication::processEvents();

    const QWidget* header = page->header();
    const QWidget* item = page->itemView();
    int width = 1600;
    for (auto _ : state) {
        width = width == 1600 ? 1480 : 1600;
        window.resize(width, 900);
        page->setGeometry(0, 0, width, 900);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        benchmark::DoNotOptimize(page->columnLayout().inset);
    }
    state.counters["rebuilt"] = (page->header() != header ? 1 : 0) + (page->itemView() != item ? 1 : 0);
}
BENCHMARK(linkedColumnBenchResize)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("linkedColumnBenchResize", "", 2000, "us");
    tolvik::bench::benchTarget("linkedColumnBenchResize", "rebuilt", 0, "");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return tolvik::bench::benchVerdictMain(argc, argv);
}
