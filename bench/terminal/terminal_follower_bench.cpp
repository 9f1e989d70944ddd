// A live terminal's output through its follower.
// - BM_FollowerRelayOutput: 10 MB of output arriving as relay frames of 4 KiB (Base64 in "data")
//   through ExecutionFollower and its TerminalSeam to the owner, which decodes every painted
//   frame. Counters: client seconds per 10 MB (follow_s) beside its target.
// - BM_SeamBothCopies: the same 10 MB while the loopback paints it and the relay's copy of every
//   frame is counted off behind it (the seam alone).
#include "bench_main.h"
#include "services/computers/execution_follower.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <chrono>
#include <memory>
#include <vector>

namespace {

class FollowerBenchNoTimers final : public tolvik::Scheduler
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

constexpr qsizetype kFollowerBenchTotal = 10 * 1000 * 1000;
constexpr qsizetype kFollowerBenchFrame = 4096;

// Output as a busy build prints it, cut into 4 KiB frames, Base64 as on the wire.
std::vector<QString> followerBenchChunks()
{
    QByteArray line = "\x1b[32m[ 42%]\x1b[0m Building CXX object src/services/computers/execution_follower.cpp.o\r\n";
    QByteArray all;
    all.reserve(kFollowerBenchTotal + line.size());
    while (all.size() < kFollowerBenchTotal)
        all += line;
    all.truncate(kFollowerBenchTotal);
    std::vector<QString> chunks;
    for (qsizetype at = 0; at < all.size(); at += kFollowerBenchFrame)
        chunks.push_back(QString::fromLatin1(all.mid(at, kFollowerBenchFrame).toBase64()));
    return chunks;
}

void BM_FollowerRelayOutput(benchmark::State& state)
{
    const std::vector<QString> chunks = followerBenchChunks();
    std::vector<tolvik::GatewayMessage> messages;
    messages.reserve(chunks.size());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        tolvik::GatewayMessage message;
        message.topic = QStringLiteral("execution:e:live");
        message.data = tolvik::Json{{"type", "frame"}, {"id", std::to_string(i + 1) + "-0"}, {"kind", "stdout"},
                                    {"data", chunks[i].toStdString()}};
        messages.push_back(std::move(message));
    }
    FollowerBenchNoTimers timers;
    double seconds = 0;
    int passes = 0;
    qsizetype painted = 0;
    for (auto _ : state) {
        std::function<void(const tolvik::GatewayMessage&)> handler;
        tolvik::LiveGateway gateway;
        gateway.listen = [&handler](const QString&, std::function<void(const tolvik::GatewayMessage&)> h,
                                    std::function<tolvik::Json()> params) {
            handler = std::move(h);
            (void)params();
            return tolvik::LiveGateway::Remover([] {});
        };
        gateway.stream = [](const QString&, const tolvik::Json&) { return true; };
        gateway.onClose = [](std::function<void()>) { return tolvik::LiveGateway::Remover([] {}); };
        gateway.onDenied = [](const QString&, std::function<void(tolvik::GatewayRefusal)>) {
            return tolvik::LiveGateway::Remover([] {});
        };
        gateway.lastCloseCode = [] { return std::optional<int>(); };
        tolvik::ExecutionFollowerHooks hooks;
        painted = 0;
        hooks.onPaint = [&painted](const tolvik::LiveFrame& frame) { painted += frame.bytes().size(); };
        tolvik::ExecutionFollower follower(QStringLiteral("e"), tolvik::TerminalSessionsApi(tolvik::AccessTokenSource()),
                                           std::move(gateway), std::move(hooks), std::nullopt, QStringLiteral("v"), timers);
        handler(tolvik::GatewayMessage{QStringLiteral("execution:e:live"), tolvik::Json{{"type", "attached"}}, false});
        const auto start = std::chrono::steady_clock::now();
        for (const tolvik::GatewayMessage& message : messages)
            handler(message);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++passes;
        benchmark::DoNotOptimize(painted);
    }
    state.counters["follow_s"] = seconds / passes;
    state.counters["target_follow_s"] = 0.150;
    state.counters["painted_MB"] = double(painted) / 1e6;
    state.counters["frames"] = double(messages.size());
}
BENCHMARK(BM_FollowerRelayOutput)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SeamBothCopies(benchmark::State& state)
{
    const std::vector<QString> chunks = followerBenchChunks();
    double seconds = 0;
    int passes = 0;
    qsizetype painted = 0;
    for (auto _ : state) {
        tolvik::TerminalSeam seam;
        seam.arm(QStringLiteral("H"));
        seam.fromRelay(tolvik::SeamFrame{QStringLiteral("settled"), QStringLiteral(R"({"handoff_ids":["H"]})"), false});
        painted = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const QString& chunk : chunks) {
            for (const tolvik::SeamFrame& frame : seam.fromLoopback(tolvik::SeamFrame{QStringLiteral("stdout"), chunk, false}))
                painted += tolvik::TerminalSeam::byteLength(frame.data);
            painted += seam.fromRelay(tolvik::SeamFrame{QStringLiteral("stdout"), chunk, false}).size();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++passes;
        benchmark::DoNotOptimize(painted);
    }
    state.counters["seam_s"] = seconds / passes;
    state.counters["painted_MB"] = double(painted) / 1e6;
}
BENCHMARK(BM_SeamBothCopies)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
