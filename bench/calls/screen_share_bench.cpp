// Screen share on X11 (run under Xvfb: xvfb-run -a -s "-screen 0 1920x1080x24", QT_QPA_PLATFORM=xcb):
// - capture and encode: a 1920x1080 screen captured by ximagesrc at 15 fps and encoded to VP8 at
//   2.5 Mbit/s, as a share sends it, in % of one core over a steady 6 s (target at most 30 %); the
//   screen changes every frame (rectangles drawn by the X server, asked from another thread);
// - listing: one screen and seven windows with their 320x180 thumbnails (target at most 300 ms).
#include "bench_main.h"
#include "services/calls/media/gst/gst_screen_capture.h"
#include "services/calls/media/screen_share_sources.h"

#include <benchmark/benchmark.h>

#include <gst/gst.h>

#include <QElapsedTimer>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>

namespace {

using namespace tolvik;

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double wallSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Keeps the root window changing: the X server paints, this thread only asks.
class ScreenChurn
{
public:
    ScreenChurn()
        : _thread([this] { run(); })
    {
    }
    ~ScreenChurn()
    {
        _stop = true;
        _thread.join();
    }

private:
    void run()
    {
        int screenNumber = 0;
        xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(x)) {
            xcb_disconnect(x);
            return;
        }
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        const xcb_gcontext_t gc = xcb_generate_id(x);
        xcb_create_gc(x, gc, screen->root, 0, nullptr);
        std::mt19937 random(7);
        while (!_stop) {
            for (int i = 0; i < 40; ++i) {
                const uint32_t colour = random() & 0xFFFFFF;
                xcb_change_gc(x, gc, XCB_GC_FOREGROUND, &colour);
                xcb_rectangle_t box{int16_t(random() % 1800), int16_t(random() % 1000), uint16_t(40 + random() % 200),
                                    uint16_t(20 + random() % 120)};
                xcb_poly_fill_rectangle(x, screen->root, gc, 1, &box);
            }
            xcb_flush(x);
            std::this_thread::sleep_for(std::chrono::milliseconds(66));
        }
        xcb_free_gc(x, gc);
        xcb_disconnect(x);
    }

    std::atomic<bool> _stop{false};
    std::thread _thread;
};

void screenShareCaptureAndEncode(benchmark::State& state)
{
    if (!GstScreenCapture::available()) {
        state.SkipWithError("needs X11 (QT_QPA_PLATFORM=xcb under Xvfb) and ximagesrc");
        return;
    }
    GstScreenCaptureTarget screen;
    screen.area = QRect(0, 0, 1920, 1080);
    const QString description = GstScreenCapture::encodeOnly(screen, MediaScreenCapture{});
    for (auto _ : state) {
        ScreenChurn churn;
        GError* failure = nullptr;
        GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &failure);
        if (!pipeline || failure) {
            state.SkipWithError(failure ? failure->message : "no pipeline");
            g_clear_error(&failure);
            return;
        }
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        std::this_thread::sleep_for(std::chrono::seconds(2)); // settled
        const double cpuStart = cpuSeconds();
        const double wallStart = wallSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(6));
        const double percent = 100.0 * (cpuSeconds() - cpuStart) / (wallSeconds() - wallStart);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        state.SetIterationTime(6);
        state.counters["cpu_pct_one_core"] = percent;
        state.counters["within_30pct"] = percent <= 30 ? 1 : 0;
    }
}
BENCHMARK(screenShareCaptureAndEncode)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Seven mapped top-level windows in the root's client list, as a window manager keeps it.
class ListedWindows
{
public:
    explicit ListedWindows(int count)
    {
        int screenNumber = 0;
        _x = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(_x))
            return;
        _ready = xcb_ewmh_init_atoms_replies(&_ewmh, xcb_ewmh_init_atoms(_x, &_ewmh), nullptr) != 0;
        if (!_ready)
            return;
        xcb_screen_t* screen = _ewmh.screens[screenNumber];
        for (int i = 0; i < count; ++i) {
            const xcb_window_t window = xcb_generate_id(_x);
            const uint32_t background = 0x204060u + uint32_t(i) * 0x101010u;
            xcb_create_window(_x, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(60 * i), int16_t(40 * i), 900,
                              600, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                              &background);
            const QByteArray title = QByteArray("Window ") + QByteArray::number(i + 1);
            xcb_ewmh_set_wm_name(&_ewmh, window, uint32_t(title.size()), title.constData());
            xcb_map_window(_x, window);
            _windows.push_back(window);
        }
        xcb_ewmh_set_client_list(&_ewmh, screenNumber, uint32_t(_windows.size()), _windows.data());
        free(xcb_get_input_focus_reply(_x, xcb_get_input_focus(_x), nullptr));
    }
    ~ListedWindows()
    {
        if (_ready) {
            xcb_ewmh_set_client_list(&_ewmh, 0, 0, nullptr);
            for (xcb_window_t window : _windows)
                xcb_destroy_window(_x, window);
            xcb_ewmh_connection_wipe(&_ewmh);
        }
        xcb_disconnect(_x);
    }
    bool ready() const { return _ready; }

private:
    xcb_connection_t* _x = nullptr;
    xcb_ewmh_connection_t _ewmh{};
    bool _ready = false;
    std::vector<xcb_window_t> _windows;
};

void screenShareListEightSources(benchmark::State& state)
{
    if (!GstScreenCapture::available()) {
        state.SkipWithError("needs X11 (QT_QPA_PLATFORM=xcb under Xvfb)");
        return;
    }
    ListedWindows windows(8 - int(QGuiApplication::screens().size()));
    if (!windows.ready()) {
        state.SkipWithError("no X display to make windows on");
        return;
    }
    double worstMs = 0;
    qsizetype listed = 0;
    qsizetype thumbnails = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const QList<MediaScreenShareListing> listing = GstScreenCapture::list(QSize(320, 180));
        const QList<ScreenShareSource> sources = screenShareSourcesFrom(listing);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        worstMs = std::max(worstMs, ms);
        listed = sources.size();
        thumbnails = std::count_if(sources.begin(), sources.end(), [](const ScreenShareSource& s) { return s.thumbnail; });
    }
    state.counters["sources"] = double(listed);
    state.counters["thumbnails"] = double(thumbnails);
    state.counters["worst_ms"] = worstMs;
    state.counters["within_300ms"] = worstMs <= 300 ? 1 : 0;
}
BENCHMARK(screenShareListEightSources)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("screenShareCaptureAndEncode", "cpu_pct_one_core", 30, "%");
    tolvik::bench::benchTarget("screenShareListEightSources", "worst_ms", 300, "ms");
    QGuiApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    return tolvik::bench::benchVerdictMain(argc, argv);
}
