// A two-track meeting recording with live audio on, on live test sources standing in for the sound
// server: the share of one core the process spends while it records, its resident memory, and
// how late live chunks reach the main thread against their 100 ms cadence. Build in Release.
//
// What it feeds: per track 48 kHz stereo in buffers of the host's own source length, as a device
// hands it, so the host's downmix and resampling count (a sound server asked for 24 kHz mono
// converts in its own process). The wave is a sine read from a table: a sine computed per sample
// was a fifth of the figure, the stand-in's cost rather than the host's.
//
// What it counts: the whole process, which links only the recorder (Qt Core, GStreamer and the
// few plug-ins the pipeline names). The share of a core is taken over 10 s once the recording
// runs; the start (building the pipeline, loading its plug-ins) is its own figure. Resident memory
// is the process's resident set at the end; the counters also give the part that was there before
// the recording started (Qt Core and GStreamer initialised, its plug-in registry read) and the heap.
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

void meetingBenchRunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_TwoTrackRecordingWithLiveAudio(benchmark::State& state)
{
    constexpr int kWarmUpMs = 2'000;
    constexpr int kMeasuredMs = 10'000;
    const QString source = QStringLiteral("audiotestsrc is-live=true samplesperbuffer=%1 wave=sine-table ! "
                                          "audio/x-raw,rate=48000,channels=2")
                               .arg(48 * tolvik::GstMeetingRecorder::kSourceBufferMs);
    tolvik::GstMeetingRecorder::Options options;
    options.micSource = source;
    options.systemSource = source;
    tolvik::GstMeetingRecorder recorder(options);
    const double baseMb = tolvik::bench::residentMb();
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
        const double cpuAtStart = meetingBenchCpuSeconds();
        wall.start();
        std::unique_ptr<tolvik::MeetingRecording> recording = recorder.start(
            {dir.path() + QStringLiteral("/mic.m4a"), dir.path() + QStringLiteral("/system.m4a")}, std::move(events),
            &problem);
        if (!recording) {
            state.SkipWithError(qPrintable(QStringLiteral("the pipeline did not start: ") + problem));
            return;
        }
        recording->setLiveAudio(true);
        meetingBenchRunFor(kWarmUpMs);
        const double cpuAtSteady = meetingBenchCpuSeconds();
        const qint64 steadyAtMs = wall.elapsed();
        meetingBenchRunFor(kMeasuredMs);
        const double cpu = meetingBenchCpuSeconds() - cpuAtSteady;
        const double seconds = double(wall.elapsed() - steadyAtMs) / 1000.0;
        const double residentMb = tolvik::bench::residentMb();
        const double heapMb = tolvik::bench::heapInUseMb();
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
        const double cpuPercent = 100.0 * cpu / seconds;
        state.counters["cpu_percent"] = cpuPercent;
        state.counters["start_cpu_ms"] = 1000.0 * (cpuAtSteady - cpuAtStart) - cpuPercent * double(kWarmUpMs) / 100.0;
        state.counters["resident_mb"] = residentMb;
        state.counters["before_recording_mb"] = baseMb;
        state.counters["heap_mb"] = heapMb;
        state.counters["chunk_late_ms"] = worstLateMs;
        state.counters["chunks"] = double(arrivalsMs.size());
        tolvik::bench::benchVerdict("two tracks with live audio, share of one core", cpuPercent, 4.0, "%");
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
