#include "app_bootstrap/startup/app_shutdown.h"

#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcAppShutdown, "tolvik.shutdown")

// The write end of the signal pipe: a signal handler may only write to it.
std::atomic<int> appShutdownSignalFd{-1};

void appShutdownOnSignal(int signal)
{
    const int fd = appShutdownSignalFd.load();
    if (fd < 0)
        return;
    const char byte = char(signal);
    (void)!::write(fd, &byte, 1);
}

} // namespace

AppShutdown::AppShutdown(Scheduler& scheduler, std::function<void()> end, QObject* parent)
    : QObject(parent), _scheduler(scheduler), _end(std::move(end))
{
}

AppShutdown::~AppShutdown()
{
    _alive.invalidate();
    _deadline.cancel();
    if (_signals) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            std::signal(signal, SIG_DFL);
        const int write = appShutdownSignalFd.exchange(-1);
        if (write >= 0)
            ::close(write);
        ::close(int(_signals->socket()));
    }
}

void AppShutdown::addStep(QString name, std::function<QCoro::Task<void>()> run)
{
    _steps.push_back({std::move(name), std::move(run)});
}

void AppShutdown::begin()
{
    if (std::exchange(_begun, true))
        return;
    qCInfo(lcAppShutdown) << "the app is ending";
    _deadline = _scheduler.singleShot(kDeadlineMs, [this] {
        qCWarning(lcAppShutdown) << "ending before every step finished";
        finish();
    });
    spawn(runSteps(), "app shutdown");
}

QCoro::Task<void> AppShutdown::runSteps()
{
    const AliveGuard alive = _alive.guard();
    // Steps are not added once it has begun; the copy keeps each callable alive while it runs.
    const std::vector<Step> steps = _steps;
    for (const Step& step : steps) {
        if (!alive || _ended)
            co_return;
        try {
            co_await step.run();
        } catch (...) {
            logCaughtFailure(lcAppShutdown(), step.name);
        }
    }
    if (alive)
        finish();
}

void AppShutdown::finish()
{
    if (std::exchange(_ended, true))
        return;
    _deadline.cancel();
    Q_EMIT finished();
    if (_end)
        _end();
}

void AppShutdown::followSignals()
{
    if (_signals)
        return;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
        qCWarning(lcAppShutdown) << "no signal pipe: SIGTERM ends the app unordered";
        return;
    }
    appShutdownSignalFd.store(pair[0]);
    _signals = new QSocketNotifier(pair[1], QSocketNotifier::Read, this);
    connect(_signals, &QSocketNotifier::activated, this, [this] { signalled(); });
    struct sigaction action {};
    action.sa_handler = &appShutdownOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void AppShutdown::signalled()
{
    char bytes[16];
    while (::read(int(_signals->socket()), bytes, sizeof bytes) > 0) {
    }
    if (_begun) {
        // Asked again while ending: no more waiting.
        finish();
        return;
    }
    begin();
}

} // namespace tolvik
