// A session's recording from the backend: gzip parts, the timing file and the output's shell
// marks. Nothing fails but gzip; the clock keeps offsets within the output and times within the
// duration, and commands come in output order.
#include "support/fuzz_support.h"

#include "core/computers/terminal_recording.h"
#include "services/computers/recording_loader.h"

#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QByteArray inflated = tolvik::gunzipRecordingPart(bytes, 1 << 20);
        if (inflated.size() > (1 << 20))
            std::abort();
    } catch (const std::exception&) {
    }

    const QList<tolvik::TimingPoint> timing = tolvik::parseTiming(QString::fromUtf8(bytes));
    for (qsizetype i = 1; i < timing.size(); ++i) {
        if (timing[i].offset < timing[i - 1].offset || timing[i].at < timing[i - 1].at)
            std::abort();
    }
    const tolvik::PlaybackClock clock(timing, bytes.size());
    for (const qint64 ms : {qint64(-1), qint64(0), clock.duration() / 2, clock.duration(), clock.duration() + 1}) {
        const qint64 offset = clock.offsetAt(ms);
        if (offset < 0 || offset > bytes.size())
            std::abort();
    }
    for (const tolvik::TimingPoint& point : timing) {
        const qint64 at = clock.timeOf(point.offset);
        if (at < 0 || at > clock.duration())
            std::abort();
        (void)clock.timeAtWall(point.at);
    }

    qint64 previous = 0;
    for (const tolvik::RecordedCommand& command : tolvik::recordedCommands(bytes)) {
        if (command.offset <= previous || command.offset > bytes.size())
            std::abort();
        previous = command.offset;
    }
    return 0;
}
