// A session's recording on the way to the screen.
// - BM_RecordingInflate: one 64 MiB part inflated (inflate_mb_per_s).
// - BM_RecordedCommands: the shell commands of 16 MiB of output with a command every 4 KiB (scan_ms).
// - BM_PlaybackFrame: one 16 ms frame of forward playback at 8x (512 bytes into the emulator,
//   frame_us), beside a backward seek that replays 2 MiB from the start (replay_ms).
// - BM_ParseUnifiedDiff: a diff of 50,000 lines in 500 files (parse_ms).
#include "bench_timing.h"
#include "bench_verdicts.h"
#include "core/computers/terminal_recording.h"
#include "models/computers/unified_diff.h"
#include "services/computers/recording_loader.h"
#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/terminal.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <chrono>
#include <memory>

namespace {

class RecordingBenchNoTimers final : public tolvik::Scheduler
{
public:
    tolvik::TimerHandle singleShot(qint64, std::function<void()>) override
    {
        return tolvik::TimerHandle(std::make_shared<bool>(false));
    }
    tolvik::TimerHandle periodic(qint64, std::function<void()>) override
    {
        return tolvik::TimerHandle(std::make_shared<bool>(false));
    }
};

QByteArray recordingBenchOutput(qsizetype size)
{
    QByteArray out;
    out.reserve(size + 4096);
    int n = 0;
    while (out.size() < size) {
        out += "\x1b]133;C;cmdline_url=make%20test%20" + QByteArray::number(n) + "\x07";
        for (int line = 0; line < 50; ++line)
            out += "\x1b[32mok\x1b[0m building src/module_" + QByteArray::number(line) + ".cpp ...\r\n";
        out += "\x1b]133;D;" + QByteArray::number(n % 3) + "\x07\x1b]133;A\x07$ ";
        ++n;
    }
    return out;
}

QByteArray recordingBenchGzip(const QByteArray& bytes)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

void BM_RecordingInflate(benchmark::State& state)
{
    const QByteArray output = recordingBenchOutput(64 << 20);
    const QByteArray gzip = recordingBenchGzip(output);
    double ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QByteArray inflated = tolvik::gunzipRecordingPart(gzip, tolvik::kMaxRecordingBytes);
        ms = tolvik::bench::msSince(start);
        benchmark::DoNotOptimize(inflated.size());
    }
    state.counters["inflate_mb_per_s"] = double(output.size()) / 1048576.0 / (ms / 1000.0);
}
BENCHMARK(BM_RecordingInflate)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecordedCommands(benchmark::State& state)
{
    const QByteArray output = recordingBenchOutput(16 << 20);
    double ms = 0;
    qsizetype found = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        found = tolvik::recordedCommands(output).size();
        ms = tolvik::bench::msSince(start);
    }
    state.counters["scan_ms"] = ms;
    state.counters["commands"] = double(found);
}
BENCHMARK(BM_RecordedCommands)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlaybackFrame(benchmark::State& state)
{
    RecordingBenchNoTimers timers;
    tolvik::term::TerminalOptions options;
    options.scheduler = &timers;
    tolvik::term::Terminal terminal(std::move(options));
    terminal.resize(120, 40);
    const QByteArray output = recordingBenchOutput(2 << 20);
    constexpr qsizetype kFrameBytes = 16 * 4 * 8; // 16 ms at 4 bytes a millisecond, 8x
    qsizetype written = 0;
    const auto frames = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (written + kFrameBytes > output.size())
            written = 0;
        terminal.write(QString::fromUtf8(output.constData() + written, kFrameBytes));
        written += kFrameBytes;
    }
    state.counters["frame_us"] = tolvik::bench::msSince(frames) * 1000.0 / double(state.iterations());
    const auto start = std::chrono::steady_clock::now();
    terminal.buffer().clear();
    terminal.setCursor(0, 0);
    terminal.write(QString::fromUtf8(output));
    state.counters["replay_ms"] = tolvik::bench::msSince(start);
}
BENCHMARK(BM_PlaybackFrame)->Iterations(4000);

void BM_ParseUnifiedDiff(benchmark::State& state)
{
    QString diff;
    for (int file = 0; file < 500; ++file) {
        diff += QStringLiteral("diff --git a/src/f%1.cpp b/src/f%1.cpp\nindex 1..2 100644\n--- a/src/f%1.cpp\n+++ b/src/f%1.cpp\n").arg(file);
        diff += QStringLiteral("@@ -10,60 +10,60 @@ void f()\n");
        for (int line = 0; line < 32; ++line)
            diff += QStringLiteral(" context line %1\n-removed line %1\n+added line %1\n").arg(line);
    }
    double ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(tolvik::parseUnifiedDiff(diff).size());
        ms = tolvik::bench::msSince(start);
    }
    state.counters["parse_ms"] = ms;
}
BENCHMARK(BM_ParseUnifiedDiff)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    using tolvik::bench::benchTarget;
    // A 64 MiB part plays within a second of being fetched: at least 100 MB/s inflated.
    benchTarget("BM_RecordingInflate", "inflate_mb_per_s", 100, "MB/s", true);
    // The list of commands and a 50,000-line diff show within a tenth of a second.
    benchTarget("BM_RecordedCommands", "scan_ms", 100, "ms");
    benchTarget("BM_ParseUnifiedDiff", "parse_ms", 100, "ms");
    // Playback draws each 16 ms frame with most of it left: 2 ms for the emulator; a seek back
    // answers within a quarter of a second.
    benchTarget("BM_PlaybackFrame", "frame_us", 2000, "us");
    benchTarget("BM_PlaybackFrame", "replay_ms", 250, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
