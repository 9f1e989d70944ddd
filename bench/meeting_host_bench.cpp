// A two-track meeting recording with live audio on, for 10 s of real time on live test sources
// (the sound server's stand-in): the share of one core the process spends, its resident memory,
// and how late live chunks reach the main thread against their 100 ms cadence. Build in Release.
#include "platform/linux/meeting_host/gst/gst_meeting_recorder.h"

#include "bench_main.h"
#include "bench_memory.h"
#include "bench_verdicts.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>

#include <algorithm>
#include <vector>

namespace {

double meetingBenchCpuSeconds()
{
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
}

void BM_TwoTrackRecordingWithLiveAudio(benchmark::State& state)
{
    constexpr const char* kSource = "audiotestsrc is-live=true samplesperbuffer=480 wave=sine ! audio/x-raw,rate=48000,channels=2";
    tolvik::GstMeetingRecorder::Options options;
    options.micSource = QString::fromLatin1(kSource);
    options.systemSource = QString::fromLatin1(kSource);
    tolvik::GstMeetingRecorder recorder(options);
    for (auto _ : state) {
        QTemporaryDir dir;
        QElapsedTimer wall;
        std::vector<qint64> arrivalsMs; // system track, main thread
        tolvik::MeetingRecordingEvents events;
        events.live = [&](const QString& track, const QByteArray&) {
            if (track == u"system")
                arrivalsMs.push_back(wall.elapsed());
        };
        QString problem;
        const double cpuBefore = meetingBenchCpuSeconds();
        wall.start();
        std::unique_ptr<tolvik::MeetingRecording> recording = recorder.start(
            {dir.path() + QStringLiteral("/mic.m4a"), dir.path() + QStringLiteral("/system.m4a")}, std::move(events),
            &problem);
        if (!recording) {
            state.SkipWithError(qPrintable(QStringLiteral("the pipeline did not start: ") + problem));
            return;
        }
        recording->setLiveAudio(true);
        QEventLoop loop;
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpu = meetingBenchCpuSeconds() - cpuBefore;
        const double seconds = double(wall.elapsed()) / 1000.0;
        const double residentMb = tolvik::bench::residentMb();
        recording.reset();

        // Lateness of each chunk against the cadence set by the earliest chunks: a chunk is due
        // 100 ms after the one before, counted from the first.
        double worstLateMs = 0;
        if (!arrivalsMs.empty()) {
            qint64 anchor = arrivalsMs[0];
            for (std::size_t n = 0; n < arrivalsMs.size(); ++n)
                anchor = std::min(anchor, arrivalsMs[n] - qint64(n) * 100);
            for (std::size_t n = 0; n < arrivalsMs.size(); ++n)
                worstLateMs = std::max(worstLateMs, double(arrivalsMs[n] - anchor - qint64(n) * 100));
        }
        state.counters["cpu_percent"] = 100.0 * cpu / seconds;
        state.counters["resident_mb"] = residentMb;
        state.counters["chunk_late_ms"] = worstLateMs;
        state.counters["chunks"] = double(arrivalsMs.size());
        tolvik::bench::benchVerdict("two tracks with live audio, share of one core", 100.0 * cpu / seconds, 4.0, "%");
        tolvik::bench::benchVerdict("two tracks with live audio, resident memory", residentMb, 30.0, "MB");
        tolvik::bench::benchVerdict("live chunk delivery, worst lateness", worstLateMs, 150.0, "ms");
    }
}
BENCHMARK(BM_TwoTrackRecordingWithLiveAudio)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
