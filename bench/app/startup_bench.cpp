// Process start to the main window's first painted frame, signed out (the splash, then the
// sign-in page; the signed-in shell's start is the idle probes' below), on the display when
// one is present (Xvfb in CI) and offscreen otherwise, the GL driver libraries
// mapped by then (none: GL comes only with the web layer), GStreamer's (none: the media module
// opens at the first call or recording) and the peak
// resident memory of that start (the first window: at most 72 MB, also
// read once the sign-in page has settled, from the idle probe). Each iteration starts a fresh tolvik
// process with --first-frame-probe, which prints the time and quits.
// Then how often the main thread wakes in 10 s once the page has settled and
// nothing happens: on the sign-in page (tolvik --idle-probe) and in the
// signed-in shell (tolvik-tour --idle-probe signs in against the in-process
// stand-in first; its server shares the main thread and is counted too): on
// the landing page, the chats page and in an open room.
// Beside each start, interleaved, a bare Qt Widgets window started the same way (this program
// with --bare-window-probe: a QApplication and one empty window, nothing of the app's): the
// first window's start within 1.1 times the bare window's (the median of each start over the bare
// one started beside it, either first in turn, so a busy spell slows both of a pair; spawn to the probe's line,
// timed here: the child's own reading counts from a start time of the kernel's 10 ms ticks).
// Then starts over a preferences file older builds made huge with server answers (60 MB) against
// starts over a clean folder: the first sheds them, the later ones are as fast as the clean ones.
#include "bench_verdicts.h"

#include "app_bootstrap/startup/startup_timing.h"

#include <QApplication>
#include <QEvent>
#include <QTextStream>
#include <QWidget>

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
// Start, sign-in and settling, plus the 10 s counted.
constexpr int kIdleGiveUpMs = 90000;

struct StartupSample
{
    double firstFrameMs = 0;   // reported by the child: since the kernel started it
    double sinceMainMs = 0;    // reported by the child: since main() began
    double spawnToFrameMs = 0; // measured here: spawn to the probe line
    double peakRssMb = 0;      // the child's maximum resident set
    double glLibraries = 0;    // reported by the child: GL driver libraries mapped at the first frame
    double mediaLibraries = 0; // reported by the app: GStreamer and its media module mapped by then
};

// The child runs on the real platform when a display is present: offscreen there is no GL to count.
bool startupOnDisplay()
{
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

std::string startupAppPath()
{
    if (const char* path = std::getenv("TOLVIK_APP_BINARY"))
        return path;
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / TOLVIK_APP_PATH).string();
}

// Empty when the tour was not built (it builds with the tests or the benches).
std::string startupTourPath()
{
    if (const char* path = std::getenv("TOLVIK_TOUR_BINARY"))
        return path;
#ifdef TOLVIK_TOUR_PATH
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / TOLVIK_TOUR_PATH).string();
#else
    return {};
#endif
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

struct StartupRun
{
    std::string output;
    std::optional<double> spawnToFirstLineMs;
    rusage usage{};
};

// Starts `program` with `args` (on the display when present, else offscreen) and the test .env, reads its stdout
// until it ends (at most giveUpMs) and answers what it printed.
std::optional<StartupRun> startupRunProgram(const std::string& program, const std::vector<std::string>& args,
                                            const std::string& envFile, int giveUpMs, std::string* error,
                                            const std::vector<std::string>& extraEnv = {})
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        return std::nullopt;
    }
    // The child's environment: ours, with Qt's own platform for the display (else offscreen) and
    // the test .env.
    std::vector<std::string> env;
    const auto overridden = [&extraEnv](const char* entry) {
        for (const std::string& extra : extraEnv)
            if (std::strncmp(entry, extra.c_str(), extra.find('=') + 1) == 0)
                return true;
        return false;
    };
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && std::strncmp(*e, "TOLVIK_ENV_FILE=", 16) != 0
            && !overridden(*e))
            env.emplace_back(*e);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    if (!startupOnDisplay())
        env.emplace_back("QT_QPA_PLATFORM=offscreen");
    if (!envFile.empty())
        env.emplace_back("TOLVIK_ENV_FILE=" + envFile);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        *error = "cannot start " + program + ": " + std::strerror(rc);
        return std::nullopt;
    }

    StartupRun run;
    char buffer[512];
    bool timedOut = false;
    for (;;) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        const int left = giveUpMs - int(waited.count());
        pollfd p{out[0], POLLIN, 0};
        const int ready = left > 0 ? poll(&p, 1, left) : 0;
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.output.append(buffer, static_cast<size_t>(n));
        if (!run.spawnToFirstLineMs && run.output.find('\n') != std::string::npos)
            run.spawnToFirstLineMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    close(out[0]);
    if (timedOut)
        kill(pid, SIGKILL);

    int status = 0;
    wait4(pid, &status, 0, &run.usage);
    if (timedOut) {
        *error = program + " did not finish within the time limit; output: " + run.output;
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = program + " failed; output: " + run.output;
        return std::nullopt;
    }
    return run;
}

std::optional<StartupSample> startupRunOnce(const std::string& app, const std::string& envFile, std::string* error,
                                            const std::vector<std::string>& extraEnv = {})
{
    const auto run = startupRunProgram(app, {"--first-frame-probe"}, envFile, kStartupGiveUpMs, error, extraEnv);
    if (!run)
        return std::nullopt;
    const auto firstFrame = startupField(run->output, "first-frame-ms");
    const auto sinceMain = startupField(run->output, "main-ms");
    const auto glLibraries = startupField(run->output, "gl-libraries");
    const auto mediaLibraries = startupField(run->output, "media-libraries");
    if (!firstFrame || !sinceMain || !glLibraries || !mediaLibraries || !run->spawnToFirstLineMs) {
        *error = "unexpected probe output: " + run->output;
        return std::nullopt;
    }
    StartupSample sample;
    sample.firstFrameMs = *firstFrame;
    sample.sinceMainMs = *sinceMain;
    sample.spawnToFrameMs = *run->spawnToFirstLineMs;
    sample.peakRssMb = double(run->usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    sample.glLibraries = *glLibraries;
    sample.mediaLibraries = *mediaLibraries;
    return sample;
}

// The bare window's probe: the same line as the app's, at the window's first paint.
class StartupBareWindow final : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        if (_painted)
            return;
        _painted = true;
        QMetaObject::invokeMethod(
            this,
            [] {
                const double sinceMain = tolvik::startup_timing::millisSinceMainEntered();
                const double sinceStart = tolvik::startup_timing::millisSinceProcessStart().value_or(sinceMain);
                QTextStream(stdout) << QStringLiteral("first-frame-ms=%1 main-ms=%2 gl-libraries=%3\n")
                                           .arg(sinceStart, 0, 'f', 1)
                                           .arg(sinceMain, 0, 'f', 1)
                                           .arg(tolvik::startup_timing::mappedGlDriverLibraries().size());
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
    }

private:
    bool _painted = false;
};

int startupBareWindowProbe(int argc, char** argv)
{
    tolvik::startup_timing::markMainEntered();
    QApplication app(argc, argv);
    StartupBareWindow window;
    window.resize(1280, 800);
    window.show();
    return app.exec();
}

std::optional<StartupSample> startupRunBareOnce(std::string* error)
{
    const auto run = startupRunProgram("/proc/self/exe", {"--bare-window-probe"}, std::string(), kStartupGiveUpMs, error);
    if (!run)
        return std::nullopt;
    const auto firstFrame = startupField(run->output, "first-frame-ms");
    const auto glLibraries = startupField(run->output, "gl-libraries");
    if (!firstFrame || !glLibraries || !run->spawnToFirstLineMs) {
        *error = "unexpected bare window output: " + run->output;
        return std::nullopt;
    }
    StartupSample sample;
    sample.firstFrameMs = *firstFrame;
    sample.spawnToFrameMs = run->spawnToFirstLineMs.value_or(0);
    sample.peakRssMb = double(run->usage.ru_maxrss) / 1024.0;
    sample.glLibraries = *glLibraries;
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

    std::vector<double> firstFrame, sinceMain, spawnToFrame, rss, gl, media, bareFrame, bareSpawnToFrame, bareRss, overBare;
    for (auto _ : state) {
        // Each goes first in every other pair: the first start after a pause pays for waking the machine.
        const bool appFirst = firstFrame.size() % 2 == 0;
        std::optional<StartupSample> sample;
        std::optional<StartupSample> bare;
        if (appFirst) {
            sample = startupRunOnce(app, envFile.path(), &error);
            if (sample)
                bare = startupRunBareOnce(&error);
        } else {
            bare = startupRunBareOnce(&error);
            if (bare)
                sample = startupRunOnce(app, envFile.path(), &error);
        }
        if (!sample || !bare) {
            state.SkipWithError(error.c_str());
            return;
        }
        bareFrame.push_back(bare->firstFrameMs);
        bareSpawnToFrame.push_back(bare->spawnToFrameMs);
        if (bare->spawnToFrameMs > 0)
            overBare.push_back(sample->spawnToFrameMs / bare->spawnToFrameMs);
        bareRss.push_back(bare->peakRssMb);
        state.SetIterationTime(sample->firstFrameMs / 1000.0);
        firstFrame.push_back(sample->firstFrameMs);
        sinceMain.push_back(sample->sinceMainMs);
        spawnToFrame.push_back(sample->spawnToFrameMs);
        rss.push_back(sample->peakRssMb);
        gl.push_back(sample->glLibraries);
        media.push_back(sample->mediaLibraries);
    }
    state.counters["first_frame_ms_median"] = startupMedian(firstFrame);
    state.counters["main_to_frame_ms_median"] = startupMedian(sinceMain);
    state.counters["spawn_to_frame_ms_median"] = startupMedian(spawnToFrame);
    state.counters["peak_rss_mb_median"] = startupMedian(rss);
    state.counters["peak_rss_mb_max"] = rss.empty() ? 0 : *std::max_element(rss.begin(), rss.end());
    const double glMax = gl.empty() ? 0 : *std::max_element(gl.begin(), gl.end());
    state.counters["gl_libraries_max"] = glMax;
    const double mediaMax = media.empty() ? 0 : *std::max_element(media.begin(), media.end());
    state.counters["media_libraries_max"] = mediaMax;
    state.SetLabel(startupOnDisplay() ? "on the display" : "offscreen (no display: GL not counted)");
    state.counters["bare_first_frame_ms_median"] = startupMedian(bareFrame);
    state.counters["bare_spawn_to_frame_ms_median"] = startupMedian(bareSpawnToFrame);
    state.counters["bare_peak_rss_mb_median"] = startupMedian(bareRss);
    const double ratio = startupMedian(overBare);
    state.counters["first_frame_over_bare"] = ratio;
    using tolvik::bench::benchVerdict;
    benchVerdict("first window, start over a bare window's (median of pairs, spawn to frame)", ratio, 1.1, "times");
    benchVerdict("first window, peak resident memory (median)", startupMedian(rss), 72, "MB");
    if (startupOnDisplay())
        benchVerdict("first window, GL driver libraries mapped (most of any run)", glMax, 0, "libraries");
    benchVerdict("first window, GStreamer libraries mapped (most of any run)", mediaMax, 0, "libraries");
}

// A home of its own for the app: its data, settings and caches under one temporary folder.
class StartupHome
{
public:
    StartupHome()
    {
        char pattern[] = "/tmp/tolvik-startup-home-XXXXXX";
        if (const char* dir = mkdtemp(pattern))
            _root = dir;
    }
    ~StartupHome()
    {
        std::error_code ignored;
        if (!_root.empty())
            std::filesystem::remove_all(_root, ignored);
    }
    bool valid() const { return !_root.empty(); }
    std::vector<std::string> env() const
    {
        return {"HOME=" + _root, "XDG_DATA_HOME=" + _root + "/.local/share", "XDG_CONFIG_HOME=" + _root + "/.config",
                "XDG_CACHE_HOME=" + _root + "/.cache", "XDG_STATE_HOME=" + _root + "/.local/state"};
    }
    // Where the app keeps its preferences (its data folder, named after the program).
    std::filesystem::path preferences() const
    {
        return std::filesystem::path(_root) / ".local/share/tolvik/preferences.json";
    }

private:
    std::string _root;
};

// A raw answer as older builds kept it, unknown fields and all: `entries` items of about 200 bytes.
void startupLegacyAnswer(FILE* out, int entries, const char* kind)
{
    std::fputs(R"({"data":[)", out);
    for (int i = 0; i < entries; ++i)
        std::fprintf(out,
                     R"(%s{"id":"%s-%06d","title":"Weekly planning %d","starts_at":"2027-01-04T09:00:00Z",)"
                     R"("ends_at":"2027-01-04T10:00:00Z","status":"confirmed","unknown_field":"%s"})",
                     i ? "," : "", kind, i, i,
                     "padding padding padding padding padding padding padding padding padding padding");
    std::fputs(R"(],"next_cursor":null})", out);
}

// preferences.json as a build that kept server answers left it: the calendar's ranges of two
// accounts and the computers lists beside a preference of the person's own, about 60 MB. Written
// as it is made: a child's peak resident memory counts this process's peak before its exec, so a
// 60 MB text held here would be every later child's peak.
bool startupWriteLegacyPreferences(const std::filesystem::path& path)
{
    std::error_code made;
    std::filesystem::create_directories(path.parent_path(), made);
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fputs(R"({"window.kept_by_the_person":"yes")", f);
    for (const char* key : {"calendar_ranges_v1_user-a", "calendar_ranges_v1_user-b", "computers:user-a:computers",
                            "computers:user-a:needs-input"}) {
        std::fprintf(f, ",\"%s\":", key);
        startupLegacyAnswer(f, 65'000, key[0] == 'c' && key[1] == 'a' ? "entry" : "computer");
    }
    std::fputs("}", f);
    const bool whole = !std::ferror(f);
    return std::fclose(f) == 0 && whole;
}

std::string startupRead(const std::filesystem::path& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[65536];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// A start over a preferences file older builds made huge with server answers, against a start
// over a clean folder: the first start steps over the answers unread and drops them (the file ends
// under 1 MB, the person's own preference kept) within 100 ms beyond a clean folder's first frame,
// and every later start's first frame comes within 10 % of the clean folder's (medians,
// interleaved; spawn to the probe's line, timed here).
void BM_StartupOverOnceHugePreferences(benchmark::State& state)
{
    const std::string app = startupAppPath();
    StartupEnvFile envFile;
    StartupHome legacy;
    StartupHome clean;
    if (envFile.path().empty() || !legacy.valid() || !clean.valid()) {
        state.SkipWithError("cannot write the test folders");
        return;
    }
    if (!startupWriteLegacyPreferences(legacy.preferences())) {
        state.SkipWithError("cannot write the legacy preferences");
        return;
    }
    std::error_code sized;
    const std::uintmax_t legacyBytes = std::filesystem::file_size(legacy.preferences(), sized);
    std::string error;
    // The clean folder's first start makes its files; the legacy folder's sheds the answers.
    if (!startupRunOnce(app, envFile.path(), &error, clean.env())) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (!std::filesystem::exists(clean.preferences())) {
        error = "the app kept no preferences at " + clean.preferences().string();
        state.SkipWithError(error.c_str());
        return;
    }
    const auto first = startupRunOnce(app, envFile.path(), &error, legacy.env());
    if (!first) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string after = startupRead(legacy.preferences());
    const double afterMb = double(after.size()) / (1024.0 * 1024.0);
    const bool answersGone =
        after.find("calendar_ranges_v1_") == std::string::npos && after.find("\"computers:") == std::string::npos;
    const bool ownKept = after.find("window.kept_by_the_person") != std::string::npos;

    std::vector<double> legacyFrame, cleanFrame;
    for (auto _ : state) {
        const auto overLegacy = startupRunOnce(app, envFile.path(), &error, legacy.env());
        const auto overClean = overLegacy ? startupRunOnce(app, envFile.path(), &error, clean.env()) : std::nullopt;
        if (!overLegacy || !overClean) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(overLegacy->spawnToFrameMs / 1000.0);
        legacyFrame.push_back(overLegacy->spawnToFrameMs);
        cleanFrame.push_back(overClean->spawnToFrameMs);
    }
    const double ratio = startupMedian(cleanFrame) > 0 ? startupMedian(legacyFrame) / startupMedian(cleanFrame) : 0;
    state.counters["legacy_file_mb"] = double(legacyBytes) / (1024.0 * 1024.0);
    state.counters["first_start_over_legacy_ms"] = first->spawnToFrameMs;
    state.counters["later_start_over_legacy_ms_median"] = startupMedian(legacyFrame);
    state.counters["start_over_clean_ms_median"] = startupMedian(cleanFrame);
    state.counters["preferences_after_first_start_mb"] = afterMb;
    using tolvik::bench::benchVerdict;
    benchVerdict("later starts over a once-huge preferences file, over a clean folder's (medians)", ratio, 1.1, "times");
    benchVerdict("the first start over a 60 MB preferences file, beyond a clean folder's first frame (median)",
                 first->spawnToFrameMs - startupMedian(cleanFrame), 100, "ms");
    benchVerdict("preferences file after the first start over a 60 MB one", afterMb, 1, "MB");
    benchVerdict("server answers left in the preferences after the first start", answersGone ? 0 : 1, 0, "files");
    benchVerdict("the person's own preferences lost by the first start", ownKept ? 0 : 1, 0, "files");
}

// Runs an idle probe and reports its counts; the line the probe prints is
// shown as the benchmark's label (what woke the thread, animations running).
void startupReportIdle(benchmark::State& state, const std::string& what, const std::string& program,
                       const std::vector<std::string>& args, const std::string& envFile)
{
    std::vector<double> wakeUps, dispatcher, rss;
    std::string line;
    for (auto _ : state) {
        std::string error;
        const auto run = startupRunProgram(program, args, envFile, kIdleGiveUpMs, &error);
        if (!run) {
            state.SkipWithError(error.c_str());
            return;
        }
        const auto at = run->output.find("idle-wakeups=");
        const auto thread = startupField(run->output, "idle-wakeups");
        const auto woke = startupField(run->output, "dispatcher-wakeups");
        const auto window = startupField(run->output, "window-ms");
        if (at == std::string::npos || !thread || !woke || !window) {
            error = "unexpected idle probe output: " + run->output;
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(*window / 1000.0);
        wakeUps.push_back(*thread);
        rss.push_back(double(run->usage.ru_maxrss) / 1024.0);
        dispatcher.push_back(*woke);
        line = run->output.substr(at, run->output.find('\n', at) - at);
    }
    state.counters["idle_wakeups_in_10s_median"] = startupMedian(wakeUps);
    state.counters["idle_wakeups_in_10s_max"] = wakeUps.empty() ? 0 : *std::max_element(wakeUps.begin(), wakeUps.end());
    state.counters["dispatcher_wakeups_in_10s_median"] = startupMedian(dispatcher);
    // The settled page's peak: on the sign-in page, the first window once it is fully up
    // (target at most 72 MB); the tour's figure includes its in-process stand-in.
    const double peak = rss.empty() ? 0 : *std::max_element(rss.begin(), rss.end());
    state.counters["peak_rss_mb_max"] = peak;
    state.SetLabel(line);
    const double wakeMax = wakeUps.empty() ? 0 : *std::max_element(wakeUps.begin(), wakeUps.end());
    tolvik::bench::benchVerdict(what + ", main-thread wake-ups in 10 s (most of any run)", wakeMax, 10, "wake-ups");
    if (what == "sign-in page")
        tolvik::bench::benchVerdict("sign-in page settled, peak resident memory", peak, 72, "MB");
}

void BM_IdleWakeUpsOnTheSignInPage(benchmark::State& state)
{
    StartupEnvFile envFile;
    if (envFile.path().empty()) {
        state.SkipWithError("cannot write the test .env");
        return;
    }
    startupReportIdle(state, "sign-in page", startupAppPath(), {"--idle-probe"}, envFile.path());
}

// The tour signs in, lands, then goes where `where` says (nothing: it stays
// on the landing page) and probes there.
void startupReportSignedInIdle(benchmark::State& state, const std::string& what, const std::vector<std::string>& where)
{
    const std::string tour = startupTourPath();
    if (tour.empty()) {
        state.SkipWithError("tolvik-tour was not built");
        return;
    }
    char pattern[] = "/tmp/tolvik-idle-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::vector<std::string> args{dir, "--idle-probe"};
    args.insert(args.end(), where.begin(), where.end());
    // The tour writes its own .env for the stand-in it starts.
    startupReportIdle(state, what, tour, args, {});
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// Target: at most 10 wake-ups in 10 s, each.
void BM_IdleWakeUpsInTheSignedInShell(benchmark::State& state)
{
    startupReportSignedInIdle(state, "signed-in shell", {});
}

void BM_IdleWakeUpsOnTheChatsPage(benchmark::State& state)
{
    startupReportSignedInIdle(state, "chats page", {"--routes", "/chats"});
}

void BM_IdleWakeUpsInAnOpenRoom(benchmark::State& state)
{
    startupReportSignedInIdle(state, "open room", {"--idle-room", "General"});
}

} // namespace

BENCHMARK(BM_StartupToFirstFrame)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupOverOnceHugePreferences)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWakeUpsOnTheSignInPage)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWakeUpsInTheSignedInShell)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWakeUpsOnTheChatsPage)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWakeUpsInAnOpenRoom)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--bare-window-probe") == 0)
        return startupBareWindowProbe(argc, argv);
    return tolvik::bench::benchVerdictMain(argc, argv);
}
