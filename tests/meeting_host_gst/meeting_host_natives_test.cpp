#include "platform/linux/meeting_host/native/pulse_qt_mainloop.h"
#include "platform/linux/meeting_host/native/pulse_stream_watch.h"
#include "platform/linux/meeting_host/native/x11_window_titles.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <pulse/mainloop-api.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <sys/socket.h>
#include <unistd.h>

namespace tolvik {
namespace {

struct PulseLoopCalls
{
    int io = 0;
    pa_io_event_flags_t ioFlags = PA_IO_EVENT_NULL;
    int time = 0;
    int defer = 0;
    int destroyed = 0;
};

TEST(PulseQtMainloop, RunsIoTimeAndDeferEventsOnTheEventLoop)
{
    PulseQtMainloop loop;
    pa_mainloop_api* api = loop.api();
    PulseLoopCalls calls;

    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    pa_io_event* io = api->io_new(
        api, pair[0], PA_IO_EVENT_INPUT,
        [](pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t flags, void* data) {
            auto* seen = static_cast<PulseLoopCalls*>(data);
            char byte = 0;
            if (read(fd, &byte, 1) == 1)
                ++seen->io;
            seen->ioFlags = flags;
        },
        &calls);
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    ASSERT_TRUE(test::pumpUntil([&] { return calls.io == 1; }, 10'000));
    EXPECT_EQ(calls.ioFlags, PA_IO_EVENT_INPUT);

    // A time on the monotonic clock, a little ahead.
    timeval when{};
    pa_timeval_store(&when, pa_rtclock_now() + 20 * PA_USEC_PER_MSEC);
    when.tv_usec |= 1L << 30; // libpulse's mark of a monotonic time
    pa_time_event* time = api->time_new(
        api, &when, [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) { ++static_cast<PulseLoopCalls*>(data)->time; },
        &calls);
    ASSERT_TRUE(test::pumpUntil([&] { return calls.time == 1; }, 10'000));

    // A defer event runs every turn while enabled, and stops when disabled from its own callback.
    pa_defer_event* defer = api->defer_new(
        api,
        [](pa_mainloop_api* a, pa_defer_event* e, void* data) {
            auto* seen = static_cast<PulseLoopCalls*>(data);
            if (++seen->defer == 3)
                a->defer_enable(e, 0);
        },
        &calls);
    ASSERT_TRUE(test::pumpUntil([&] { return calls.defer == 3; }, 10'000));
    test::drainEvents();
    EXPECT_EQ(calls.defer, 3);

    // Freed events call their destroy callbacks once and never run again.
    const auto destroyedIo = [](pa_mainloop_api*, pa_io_event*, void* data) { ++static_cast<PulseLoopCalls*>(data)->destroyed; };
    api->io_set_destroy(io, destroyedIo);
    api->io_free(io);
    api->time_free(time);
    api->defer_free(defer);
    EXPECT_EQ(calls.destroyed, 1);
    ASSERT_EQ(write(pair[1], "y", 1), 1);
    test::drainEvents();
    EXPECT_EQ(calls.io, 1);
    close(pair[0]);
    close(pair[1]);

    // pa_mainloop_api_once rides on a defer event that frees itself in its callback.
    int once = 0;
    pa_mainloop_api_once(api, [](pa_mainloop_api*, void* data) { ++*static_cast<int*>(data); }, &once);
    ASSERT_TRUE(test::pumpUntil([&] { return once == 1; }, 10'000));
    test::drainEvents();
    EXPECT_EQ(once, 1);
}

TEST(PulseStreamWatch, TakesTheProcessAndNameFromAStreamsProperties)
{
    struct Case
    {
        const char* binary;
        const char* name;
        const char* pid;
        bool kept;
        qint64 expectedPid;
    };
    const Case cases[] = {
        {"zoom", "ZOOM VoiceEngine", "4242", true, 4242},
        {nullptr, "slack", "77", true, 77},
        {"firefox", nullptr, "not a number", true, 0},
        {"tolvik", "Tolvik", "999", false, 999}, // this process's own recording
    };
    for (const Case& c : cases) {
        pa_proplist* properties = pa_proplist_new();
        if (c.binary)
            pa_proplist_sets(properties, PA_PROP_APPLICATION_PROCESS_BINARY, c.binary);
        if (c.name)
            pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, c.name);
        pa_proplist_sets(properties, PA_PROP_APPLICATION_PROCESS_ID, c.pid);
        const std::optional<RecordingStream> stream = PulseStreamWatch::streamFrom(5, properties, 999);
        pa_proplist_free(properties);
        ASSERT_EQ(stream.has_value(), c.kept) << c.pid;
        if (!stream)
            continue;
        EXPECT_EQ(stream->index, 5u);
        EXPECT_EQ(stream->processBinary, QString::fromUtf8(c.binary ? c.binary : ""));
        EXPECT_EQ(stream->appName, QString::fromUtf8(c.name ? c.name : ""));
        EXPECT_EQ(stream->pid, c.expectedPid);
    }
}

TEST(PulseStreamWatch, WithoutASoundServerItSaysSoWithoutWaitingOnIt)
{
    // A server address where nothing listens: the context fails on the event loop, never blocking.
    const QByteArray before = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/tolvik-test/native");
    PulseStreamWatch watch;
    QSignalSpy changed(&watch, &RecordingStreamWatch::serverChanged);
    EXPECT_FALSE(watch.serverUp());
    ASSERT_TRUE(test::pumpUntil([&] { return !changed.isEmpty(); }, 15'000));
    EXPECT_EQ(changed.first().first().toBool(), false);
    EXPECT_FALSE(watch.serverUp());
    EXPECT_TRUE(watch.streams().isEmpty());
    if (before.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", before);
}

TEST(X11WindowTitles, ABrowsersHelperCountsThroughItsParents)
{
    const QList<qint64> chain = X11WindowTitles::processAndParents(QCoreApplication::applicationPid());
    ASSERT_GE(chain.size(), 2);
    EXPECT_EQ(chain[0], QCoreApplication::applicationPid());
    EXPECT_EQ(chain[1], qint64(getppid()));
    EXPECT_LE(chain.size(), 4);
    EXPECT_EQ(X11WindowTitles::processAndParents(0), QList<qint64>());
}

} // namespace
} // namespace tolvik
