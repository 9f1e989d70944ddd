// Scrolling a KeyedList of 100,000 interactive rows, offscreen. One iteration is
// one frame as a user gets it: move the scroll bar, let the list lay out
// (building, binding and placing rows), then paint what changed into the
// window's backing store, as the event loop does for a shown window.
// The app's theme is applied (palette, font, application style sheet), so rows
// and the scroll bar are styled as in the app.
// Counters: rows on screen, rows painted per frame, live and created row
// widgets, and the resident memory the list added (list_MB, a process RSS
// difference).
#include "bench_support.h"
#include "bench_verdicts.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/keyed_list.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBackingStore>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStaticText>

#include <chrono>
#include <memory>


namespace {

constexpr int kBenchRows = 100000;
constexpr int kBenchRowsOnScreen = 60;
constexpr int kBenchMeanRowHeight = 24;

int benchRowsPainted = 0;

// What the rows share: colours and fonts from the theme, read once per list.
struct BenchRowStyle
{
    tolvik::AppTokens tokens = tolvik::currentTokens();
    QFont font = tokens.bodyFont;
    QFont badgeFont = [this] {
        QFont f = tokens.bodyFont;
        f.setPixelSize(10);
        return f;
    }();
    QFontMetrics metrics{font};
};

// A sidebar row as the app draws one: an avatar with initials, the title and an
// unread badge, painted by one widget. Text is laid out when bound or resized,
// not on every paint.
class BenchSidebarRow : public QWidget
{
public:
    BenchSidebarRow(const BenchRowStyle* style, QWidget* parent) : QWidget(parent), _style(style)
    {
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        _initials.setTextFormat(Qt::PlainText);
        _title.setTextFormat(Qt::PlainText);
        _badge.setTextFormat(Qt::PlainText);
    }

    void bind(const QString& title, int unread)
    {
        _titleText = title;
        _titleWidth = -1;
        _initials.setText(title.left(2).toUpper());
        _initials.prepare(QTransform(), _style->badgeFont);
        _unread = unread;
        if (unread > 0) {
            _badge.setText(QString::number(unread));
            _badge.prepare(QTransform(), _style->badgeFont);
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++benchRowsPainted;
        const tolvik::AppTokens& t = _style->tokens;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int h = height();
        const int avatar = std::min(16, h - 2);
        const QRectF avatarBox(8, (h - avatar) / 2.0, avatar, avatar);
        p.setPen(Qt::NoPen);
        p.setBrush(t.color(tolvik::ColorRole::Accent));
        p.drawRoundedRect(avatarBox, t.radii.small, t.radii.small);
        p.setPen(t.color(tolvik::ColorRole::OnAccent));
        p.setFont(_style->badgeFont);
        const QSizeF initials = _initials.size();
        p.drawStaticText(QPointF(avatarBox.center().x() - initials.width() / 2,
                                 avatarBox.center().y() - initials.height() / 2),
                         _initials);

        qreal right = width() - 8;
        if (_unread > 0) {
            const QSizeF count = _badge.size();
            const QRectF pill(right - count.width() - 10, (h - 14) / 2.0, count.width() + 10, 14);
            p.setPen(Qt::NoPen);
            p.setBrush(t.color(tolvik::ColorRole::Accent));
            p.drawRoundedRect(pill, 7, 7);
            p.setPen(t.color(tolvik::ColorRole::OnAccent));
            p.drawStaticText(QPointF(pill.left() + 5, pill.center().y() - count.height() / 2), _badge);
            right = pill.left() - 6;
        }

        const int titleLeft = int(avatarBox.right()) + 8;
        const int titleWidth = std::max(0, int(right) - titleLeft);
        if (titleWidth != _titleWidth) {
            _titleWidth = titleWidth;
            _title.setText(_style->metrics.elidedText(_titleText, Qt::ElideRight, titleWidth));
            _title.prepare(QTransform(), _style->font);
        }
        p.setPen(t.color(tolvik::ColorRole::TextPrimary));
        p.setFont(_style->font);
        p.drawStaticText(QPointF(titleLeft, (h - _title.size().height()) / 2), _title);
    }

    void resizeEvent(QResizeEvent*) override { _titleWidth = -1; }

private:
    const BenchRowStyle* _style;
    QString _titleText;
    int _titleWidth = -1;
    int _unread = 0;
    QStaticText _initials;
    QStaticText _title;
    QStaticText _badge;
};

class BenchRows : public tolvik::KeyedListDelegate
{
public:
    QWidget* createRow(const QString&, QWidget* parent) override { return new BenchSidebarRow(&_style, parent); }

    void bindRow(QWidget* row, const QString& key) override
    {
        static_cast<BenchSidebarRow*>(row)->bind(key, int(qHash(key) % 5) == 0 ? int(qHash(key) % 120) : 0);
    }

    // 16, 24 or 32: mean 24, so 60 rows fill 1440 px.
    int measureRow(QWidget*, const QString& key, int) const override
    {
        return 16 + int(qHash(key) % 3) * 8;
    }

    int estimateHeight(const QString&, int) const override { return kBenchMeanRowHeight; }

private:
    BenchRowStyle _style;
};

void warmUpToolkit()
{
    // Fonts, glyph caches and the backing store load once per process, not per list.
    BenchRowStyle style;
    BenchSidebarRow w(&style, nullptr);
    w.bind(QStringLiteral("warm up"), 3);
    w.resize(200, 24);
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
    // A shown window of the offscreen platform: it has a real backing store.
    list->show();
    QCoreApplication::processEvents();
    return list;
}

// Repaints pending for the window, painted into its backing store now.
void benchPaintPending(QWidget* window)
{
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
}

void benchFrame(tolvik::KeyedList* list, int value, double* layoutMs, double* paintMs, double* painted)
{
    using BenchClock = std::chrono::steady_clock;
    const auto start = BenchClock::now();
    list->verticalScrollBar()->setValue(value);
    // What the list or its rows posted while laying out (queued relayouts, row layouts).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto laidOut = BenchClock::now();
    benchRowsPainted = 0;
    benchPaintPending(list);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(list->backingStore());
    const auto done = BenchClock::now();
    *painted += benchRowsPainted;
    *layoutMs += std::chrono::duration<double, std::milli>(laidOut - start).count();
    *paintMs += std::chrono::duration<double, std::milli>(done - laidOut).count();
}

// The list's own footprint: resident memory added by building the list of
// 100,000 keys and scrolling it end to end once. Runs first, in a fresh heap.
void BM_KeyedListMemory(benchmark::State& state)
{
    warmUpToolkit();
    for (auto _ : state) {
        const double before = tolvik::bench::residentMb();
        auto list = makeBenchList();
        double layoutMs = 0;
        double paintMs = 0;
        double painted = 0;
        const int max = list->verticalScrollBar()->maximum();
        for (int value = 0; value <= max; value += max / 50)
            benchFrame(list.get(), value, &layoutMs, &paintMs, &painted);
        state.counters["list_MB"] = tolvik::bench::residentMb() - before;
        state.counters["created_rows"] = list->createdRowCount();
    }
}
BENCHMARK(BM_KeyedListMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// range(0): pixels per frame; 0 jumps to a random place each frame.
void BM_KeyedListScrollFrame(benchmark::State& state)
{
    warmUpToolkit();
    auto list = makeBenchList();
    QScrollBar* bar = list->verticalScrollBar();
    QRandomGenerator rng(11);
    const int step = static_cast<int>(state.range(0));
    int value = 0;
    double onScreen = 0;
    double layoutMs = 0;
    double paintMs = 0;
    double painted = 0;
    for (auto _ : state) {
        if (step == 0)
            value = static_cast<int>(rng.bounded(bar->maximum() + 1));
        else
            value = value + step > bar->maximum() ? 0 : value + step;
        benchFrame(list.get(), value, &layoutMs, &paintMs, &painted);
        onScreen += list->visibleKeys().size();
    }
    const double frames = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["rows_on_screen"] = onScreen / frames;
    state.counters["rows_painted"] = painted / frames;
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
    // Each scroll step is one frame: laid out and painted within 16 ms, at any speed or jump.
    tolvik::bench::benchTarget("BM_KeyedListScrollFrame", "", 16, "ms");
    // The list keeps rows only for the screen: 100,000 keys and their heights cost a few
    // megabytes, not a row each.
    tolvik::bench::benchTarget("BM_KeyedListMemory", "list_MB", 32, "MB");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
