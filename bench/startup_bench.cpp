// Process start to the main window's first painted frame, offscreen, and the
// peak resident memory of that start. Each iteration starts a fresh tolvik
// process with --first-frame-probe, which prints the time and quits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kStartupGiveUpMs = 20000;

struct StartupSample
{
    double firstFrameMs = 0;   // reported by the child: since the kernel started it
    double sinceMainMs = 0;    // reported by the child: since main() began
    double spawnToFrameMs = 0; // measured here: spawn to the probe line
    double peakRssMb = 0;      // the child's maximum resident set
};

std::string startupAppPath()
{
    if (const char* path = std::getenv("TOLVIK_APP_BINARY"))
        return path;
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / TOLVIK_APP_PATH).string();
}

// A minimal .env for the child, in a private temp folder.
class StartupEnvFile
{
public:
    StartupEnvFile()
    {
        char pattern[] = "/tmp/tolvik-startup-bench-XXXXXX";
        if (char* dir = mkdtemp(pattern)) {
            _dir = dir;
            _path = _dir + "/bench.env";
            if (FILE* f = std::fopen(_path.c_str(), "w")) {
                std::fputs("SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_ANON_KEY=bench-anon-key\n", f);
                std::fclose(f);
            }
        }
    }
    ~StartupEnvFile()
    {
        if (!_path.empty())
            std::remove(_path.c_str());
        if (!_dir.empty())
            rmdir(_dir.c_str());
    }
    const std::string& path() const { return _path; }

private:
    std::string _dir;
    std::string _path;
};

std::optional<double> startupField(const std::string& line, const char* key)
{
    const std::string needle = std::string(key) + "=";
    const auto at = line.find(needle);
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtod(line.c_str() + at + needle.size(), nullptr);
}

std::optional<StartupSample> startupRunOnce(const std::string& app, const std::string& envFile, std::string* error)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    // The child's environment: ours, with an offscreen platform and the test .env.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && std::strncmp(*e, "TOLVIK_ENV_FILE=", 16) != 0)
            env.emplace_back(*e);
    }
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    env.emplace_back("TOLVIK_ENV_FILE=" + envFile);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string probeFlag = "--first-frame-probe";
    std::string program = app;
    char* argv[] = {program.data(), probeFlag.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, app.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        *error = "cannot start " + app + ": " + std::strerror(rc);
        return std::nullopt;
    }

    std::string output;
    std::optional<double> spawnToFrame;
    char buffer[512];
    bool timedOut = false;
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int ready = poll(&p, 1, kStartupGiveUpMs);
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, static_cast<size_t>(n));
        if (!spawnToFrame && output.find('\n') != std::string::npos)
            spawnToFrame = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    close(out[0]);
    if (timedOut)
        kill(pid, SIGKILL);

    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (timedOut) {
        *error = "no frame within the time limit";
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "tolvik --first-frame-probe failed; output: " + output;
        return std::nullopt;
    }
    const auto firstFrame = startupField(output, "first-frame-ms");
    const auto sinceMain = startupField(output, "main-ms");
    if (!firstFrame || !sinceMain || !spawnToFrame) {
        *error = "unexpected probe output: " + output;
        return std::nullopt;
    }
    StartupSample sample;
    sample.firstFrameMs = *firstFrame;
    sample.sinceMainMs = *sinceMain;
    sample.spawnToFrameMs = *spawnToFrame;
    sample.peakRssMb = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    return sample;
}

double startupMedian(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void BM_StartupToFirstFrame(benchmark::State& state)
{
    const std::string app = startupAppPath();
    StartupEnvFile envFile;
    if (envFile.path().empty()) {
        state.SkipWithError("cannot write the test .env");
        return;
    }
    // One unmeasured start warms the file cache and the font cache.
    std::string error;
    if (!startupRunOnce(app, envFile.path(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }

    std::vector<double> firstFrame, sinceMain, spawnToFrame, rss;
    for (auto _ : state) {
        const auto sample = startupRunOnce(app, envFile.path(), &error);
        if (!sample) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(sample->firstFrameMs / 1000.0);
        firstFrame.push_back(sample->firstFrameMs);
        sinceMain.push_back(sample->sinceMainMs);
        spawnToFrame.push_back(sample->spawnToFrameMs);
        rss.push_back(sample->peakRssMb);
    }
    state.counters["first_frame_ms_median"] = startupMedian(firstFrame);
    state.counters["main_to_frame_ms_median"] = startupMedian(sinceMain);
    state.counters["spawn_to_frame_ms_median"] = startupMedian(spawnToFrame);
    state.counters["peak_rss_mb_median"] = startupMedian(rss);
    state.counters["peak_rss_mb_max"] = rss.empty() ? 0 : *std::max_element(rss.begin(), rss.end());
}

} // namespace

BENCHMARK(BM_StartupToFirstFrame)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
