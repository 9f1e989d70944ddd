// One start of the restart tour: what it reads of the app, the steps of the starts that do not
// kill it (sign-in, restart, no keychain, offline, first-use keyring), and the start's own entry.
#include "tour_restart.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/startup/framework_errors.h"
#include "app_bootstrap/startup/launch_options.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "platform/secure_store.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "screens/shell/sync_status_banner.h"
#include "services/auth/secure_local_storage.h"
#include "utils/logging/logging.h"
#include "widgets/routing/router_view.h"

#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <chrono>
#include <exception>

void restartReport(const QString& scenario, const RestartVerdict& verdict)
{
    tourPrint(QStringLiteral("%1 %2: %3").arg(verdict.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"), scenario, verdict.saw));
}

tolvik::StateContainer* restartState(TourContext& context)
{
    return context.application ? context.application->findChild<tolvik::StateContainer*>() : nullptr;
}

std::optional<tolvik::User> restartSignedInUser(TourContext& context)
{
    tolvik::StateContainer* state = restartState(context);
    if (!state)
        return std::nullopt;
    const tolvik::AppAuthState auth = state->read(tolvik::authProvider).state();
    return auth.isAuthenticated ? auth.user : std::nullopt;
}

namespace {

QStringList restartTeamNames(TourContext& context)
{
    QStringList names;
    if (tolvik::StateContainer* state = restartState(context)) {
        for (const tolvik::Team& team : state->read(tolvik::myTeamsProvider).state().teams)
            names << team.name;
    }
    return names;
}

} // namespace

QString restartBannerText(TourContext& context)
{
    auto* banner = qobject_cast<tolvik::SyncStatusBanner*>(
        tourVisibleChild(context.application->mainWindow(), QStringLiteral("syncStatusBanner")));
    return banner ? banner->text() : QString();
}

namespace {

int restartNoticeCount(TourContext& context)
{
    int shown = 0;
    if (tolvik::MainWindow* window = context.application->mainWindow()) {
        for (QLabel* label : window->findChildren<QLabel*>(QStringLiteral("snackBarText"))) {
            if (label->isVisible() && label->text() == QString::fromUtf8(tolvik::kSessionNotKeptNotice))
                ++shown;
        }
    }
    return shown;
}

} // namespace

// The shell (any page but sign-in) or the sign-in screen, whichever shows first.
[[nodiscard]] QCoro::Task<bool> restartWaitForFirstPage(TourContext& context)
{
    auto up = tourWaitUntil(
        [&context] {
            if (tourVisibleChild(context.application->mainWindow(), QStringLiteral("authScreen")))
                return true;
            const QString location = tourLocation();
            return !location.isEmpty() && location != QLatin1String("/") && location != QLatin1String("/auth")
                   && location != QLatin1String("/post-login-sync");
        },
        kRestartStartCapMs);
    co_return co_await std::move(up);
}

bool restartOnSignInScreen(TourContext& context)
{
    return tourVisibleChild(context.application->mainWindow(), QStringLiteral("authScreen")) != nullptr;
}

namespace {

[[nodiscard]] QCoro::Task<bool> restartSessionInKeychain()
{
    const tolvik::SecureStoreRead read =
        co_await tolvik::SecureStore::instance().read(QString::fromLatin1(tolvik::SecureLocalStorage::kSessionKey));
    co_return read.ok() && !read.secret.isEmpty();
}

// Sign in through the screen; the session must reach the keychain.
[[nodiscard]] QCoro::Task<void> restartStepSignIn(TourContext& context)
{
    RestartVerdict verdict;
    auto up = restartWaitForFirstPage(context);
    if (!co_await std::move(up) || !restartOnSignInScreen(context)) {
        verdict.saw = QStringLiteral("no sign-in screen on a fresh home");
        restartReport(QStringLiteral("sign-in"), verdict);
        context.failed = true;
        co_return;
    }
    auto signIn = tourSignIn(context);
    const bool signedIn = co_await std::move(signIn);
    tourRestPointer();
    auto settle = tourSettle(context);
    co_await std::move(settle);
    auto kept = restartSessionInKeychain();
    const bool inKeychain = co_await std::move(kept);
    tourCapture(context, QStringLiteral("signed-in"), {});
    verdict.pass = signedIn && inKeychain && !tolvik::SecureLocalStorage::instance().sessionNotKept();
    verdict.saw = QStringLiteral("signed in: %1, at %2, session in the keyring: %3")
                      .arg(signedIn ? QStringLiteral("yes") : QStringLiteral("no"), tourLocation(),
                           inKeychain ? QStringLiteral("yes") : QStringLiteral("no"));
    restartReport(QStringLiteral("sign-in"), verdict);
    context.failed = !verdict.pass;
}

// 1. Start again: signed in with no password asked.
[[nodiscard]] QCoro::Task<void> restartStepRestart(TourContext& context)
{
    auto up = restartWaitForFirstPage(context);
    const bool arrived = co_await std::move(up);
    auto settle = tourSettle(context);
    co_await std::move(settle);
    const std::optional<tolvik::User> user = restartSignedInUser(context);
    tourRestPointer();
    tourCapture(context, QStringLiteral("restarted"), {});
    RestartVerdict verdict;
    verdict.pass = arrived && !restartOnSignInScreen(context) && user && user->email == QLatin1String(kRestartDemoEmail);
    verdict.saw = QStringLiteral("at %1, sign-in screen: %2, signed in as %3")
                      .arg(tourLocation().isEmpty() ? QStringLiteral("(nowhere)") : tourLocation(),
                           restartOnSignInScreen(context) ? QStringLiteral("shown") : QStringLiteral("not shown"),
                           user ? user->email : QStringLiteral("nobody"));
    restartReport(QStringLiteral("restart signed in"), verdict);
    context.failed = !verdict.pass;
}

// 2. No keychain: the sign-in screen.
[[nodiscard]] QCoro::Task<void> restartStepNoKeychain(TourContext& context)
{
    auto up = restartWaitForFirstPage(context);
    co_await std::move(up);
    auto settle = tourSettle(context);
    co_await std::move(settle);
    tourCapture(context, QStringLiteral("no-keychain"), {});
    QLineEdit* email = tourEditorIn(tourVisibleChild(context.application->mainWindow(), QStringLiteral("authEmailField")));
    RestartVerdict verdict;
    verdict.pass = restartOnSignInScreen(context) && !restartSignedInUser(context);
    verdict.saw = QStringLiteral("at %1, sign-in screen: %2, e-mail field: \"%3\"")
                      .arg(tourLocation(), restartOnSignInScreen(context) ? QStringLiteral("shown") : QStringLiteral("not shown"),
                           email ? email->text() : QString());
    restartReport(QStringLiteral("no keychain"), verdict);
    context.failed = !verdict.pass;
}

QProcess* restartStartBackend(const QStringList& arguments, QObject* owner)
{
    auto* process = new QProcess(owner);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(arguments.value(0), arguments.mid(1));
    return process;
}

[[nodiscard]] QCoro::Task<bool> restartWaitForPort(quint16 port, int capMs)
{
    auto open = tourWaitUntil(
        [port] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(100);
        },
        capMs);
    co_return co_await std::move(open);
}

} // namespace

void restartStopProcess(QProcess* process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(5000))
        process->kill();
    process->waitForFinished(2000);
}

namespace {

// 3 and 4. Offline start with the stand-in stopped, then the stand-in back.
[[nodiscard]] QCoro::Task<void> restartStepOffline(TourContext& context, QStringList backendCommand, quint16 port)
{
    auto up = restartWaitForFirstPage(context);
    co_await std::move(up);
    // The gateway's first try fails at once against a closed port; give the
    // notice a moment to follow.
    auto noticed = tourWaitUntil([&context] { return !restartBannerText(context).isEmpty(); }, kTourShowCapMs);
    co_await std::move(noticed);
    const std::optional<tolvik::User> user = restartSignedInUser(context);
    const QStringList teams = restartTeamNames(context);
    const QString banner = restartBannerText(context);
    tourRestPointer();
    tourCapture(context, QStringLiteral("offline-start"), banner);
    if (tolvik::RouterView* router = tolvik::TolvikApp::routerHandle())
        router->go(QStringLiteral("/settings"));
    auto settingsShown = tourWaitThenRest([] { return QUrl(tourLocation()).path() == QLatin1String("/settings"); });
    co_await std::move(settingsShown);
    tourRestPointer();
    const bool noUser = tourVisibleChild(context.application->mainWindow(), QStringLiteral("settings-no-user")) != nullptr;
    tourCapture(context, QStringLiteral("offline-settings"), {});
    RestartVerdict offline;
    offline.pass = user && !restartOnSignInScreen(context) && teams.contains(QLatin1String(kRestartWorkspace))
                   && !banner.isEmpty() && !noUser;
    offline.saw = QStringLiteral("signed in as %1, cached teams [%2], notice \"%3\", Settings %4")
                      .arg(user ? user->email : QStringLiteral("nobody"), teams.join(QStringLiteral(", ")), banner,
                           noUser ? QStringLiteral("says \"No user found\"") : QStringLiteral("shows the user's settings"));
    restartReport(QStringLiteral("offline start"), offline);

    // The stand-in comes back on the same port with the same data.
    QElapsedTimer since;
    since.start();
    const int requestsBefore = context.transport->started();
    // Counted from before the start: on a busy machine the app can reconnect and refresh
    // between the stand-in listening and the port check seeing it. Only answered reads count.
    const qsizetype answeredBefore = context.transport->answered().size();
    QProcess* backend = restartStartBackend(backendCommand, context.application);
    auto listening = restartWaitForPort(port, 10000);
    const bool back = co_await std::move(listening);
    // Back as after a drop: the gateway opens, the notice goes, and the
    // reconnect's catch-up refreshes the teams (the sync coordinator's prefetch).
    auto teamsRefreshed = [&context, answeredBefore] {
        const QStringList& answered = context.transport->answered();
        for (qsizetype i = answeredBefore; i < answered.size(); ++i) {
            if (answered[i] == QLatin1String("GET /api/v1/teams/mine"))
                return true;
        }
        return false;
    };
    auto reconnected = tourWaitUntil(
        [&context, &teamsRefreshed] {
            return tourGatewayOpen(context) && restartBannerText(context).isEmpty() && teamsRefreshed();
        },
        kRestartBackCapMs);
    const bool recovered = back && co_await std::move(reconnected);
    const qint64 took = since.elapsed();
    auto settle = tourSettle(context);
    co_await std::move(settle);
    tourCapture(context, QStringLiteral("backend-back"), {});
    RestartVerdict again;
    again.pass = recovered;
    again.saw = QStringLiteral("stand-in %1; gateway %2, teams %6 after %3 s, notice %4, %5 requests since")
                    .arg(back ? QStringLiteral("listening") : QStringLiteral("did not start"),
                         tourGatewayOpen(context) ? QStringLiteral("open") : QStringLiteral("not open"))
                    .arg(took / 1000.0, 0, 'f', 1)
                    .arg(restartBannerText(context).isEmpty() ? QStringLiteral("gone") : QStringLiteral("still shown"))
                    .arg(context.transport->started() - requestsBefore)
                    .arg(teamsRefreshed() ? QStringLiteral("refreshed") : QStringLiteral("not refreshed"));
    restartReport(QStringLiteral("backend back"), again);

    // The backend drops while the app runs: the notice comes, then goes when it is back.
    restartStopProcess(backend);
    since.restart();
    auto dropNoticed = tourWaitUntil([&context] { return !restartBannerText(context).isEmpty(); }, 15000);
    const bool noticedDrop = co_await std::move(dropNoticed);
    const qint64 noticeAfter = since.elapsed();
    tourRestPointer();
    tourCapture(context, QStringLiteral("backend-dropped"), restartBannerText(context));
    backend = restartStartBackend(backendCommand, context.application);
    auto relisten = restartWaitForPort(port, 10000);
    const bool backAgain = co_await std::move(relisten);
    since.restart();
    auto recoveredAgain = tourWaitUntil(
        [&context] { return tourGatewayOpen(context) && restartBannerText(context).isEmpty(); },
        kRestartBackCapMs);
    const bool cleared = backAgain && co_await std::move(recoveredAgain);
    RestartVerdict dropped;
    dropped.pass = noticedDrop && cleared;
    dropped.saw = QStringLiteral("notice %1 %2 s after the stand-in stopped; %3 %4 s after it was back")
                      .arg(noticedDrop ? QStringLiteral("shown") : QStringLiteral("not shown"))
                      .arg(noticeAfter / 1000.0, 0, 'f', 1)
                      .arg(cleared ? QStringLiteral("reconnected and gone") : QStringLiteral("still not reconnected"))
                      .arg(since.elapsed() / 1000.0, 0, 'f', 1);
    restartReport(QStringLiteral("backend drop while running"), dropped);
    restartStopProcess(backend);
    context.failed = !offline.pass || !again.pass || !dropped.pass;
}

// The D-Bus peer that shows the keyring's prompts, if one is up.
qint64 restartPrompterPid()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return -1;
    const QString name = QStringLiteral("org.gnome.keyring.SystemPrompter");
    if (!bus.interface()->isServiceRegistered(name))
        return -1;
    const QDBusReply<uint> pid = bus.interface()->servicePid(name);
    return pid.isValid() ? qint64(pid.value()) : -1;
}

// 5. A first-use keyring: its prompt is up while the session is written; the
// tour closes it unanswered, and the app tells the user once.
[[nodiscard]] QCoro::Task<void> restartStepFirstUse(TourContext& context)
{
    RestartVerdict verdict;
    auto up = restartWaitForFirstPage(context);
    co_await std::move(up);
    // The sign-in waits on the session's first write, which waits on the prompt.
    auto signIn = tourSignIn(context);
    auto promptUp = tourWaitUntil([] { return restartPrompterPid() > 0; }, 10000);
    const bool prompted = co_await std::move(promptUp);
    auto leave = QCoro::sleepFor(std::chrono::milliseconds(kRestartPromptWaitMs));
    co_await std::move(leave);
    const bool waited = !tolvik::SecureLocalStorage::instance().sessionNotKept() && restartNoticeCount(context) == 0;
    tourCapture(context, QStringLiteral("keyring-prompt-up"), QStringLiteral("the keyring's prompt is up"));
    const qint64 prompter = restartPrompterPid();
    if (prompter > 0)
        ::kill(pid_t(prompter), SIGTERM);
    auto told = tourWaitUntil([&context] { return restartNoticeCount(context) > 0; }, 15000);
    const bool noticed = co_await std::move(told);
    const bool signedIn = co_await std::move(signIn);
    tourRestPointer();
    auto settle = tourSettle(context);
    co_await std::move(settle);
    const int shown = restartNoticeCount(context);
    tourCapture(context, QStringLiteral("not-remembered"), noticed ? QString::fromUtf8(tolvik::kSessionNotKeptNotice) : QString());
    verdict.pass = signedIn && prompted && waited && noticed && shown <= 1;
    verdict.saw = QStringLiteral("keyring prompt %1, the sign-in %2 for it; closed unanswered: signed in %3, "
                                 "\"%4\" shown %5")
                      .arg(prompted ? QStringLiteral("shown") : QStringLiteral("never shown"),
                           waited ? QStringLiteral("waited") : QStringLiteral("did not wait"),
                           signedIn ? QStringLiteral("at ") + tourLocation() : QStringLiteral("no"),
                           QString::fromUtf8(tolvik::kSessionNotKeptNotice),
                           noticed ? QStringLiteral("once") : QStringLiteral("never"));
    restartReport(QStringLiteral("first-use keyring prompt"), verdict);
    context.failed = !verdict.pass;
}

// Starts the keyring daemon for this start's bus: unlocked with the login
// password (as a desktop login does), or fresh with no keyring yet.
bool restartStartKeyring(const QString& mode, QString* error)
{
    if (mode == QLatin1String("none"))
        return true;
    QProcess daemon;
    QStringList arguments{QStringLiteral("--components=secrets"), QStringLiteral("--daemonize")};
    arguments.prepend(mode == QLatin1String("unlock") ? QStringLiteral("--unlock") : QStringLiteral("--start"));
    daemon.setStandardOutputFile(QProcess::nullDevice());
    daemon.start(QStringLiteral("gnome-keyring-daemon"), arguments);
    if (!daemon.waitForStarted(5000)) {
        *error = QStringLiteral("gnome-keyring-daemon did not start (scripts/setup installs it)");
        return false;
    }
    if (mode == QLatin1String("unlock"))
        daemon.write(qgetenv("TOLVIK_TOUR_KEYRING_PASSWORD"));
    daemon.closeWriteChannel();
    daemon.waitForFinished(10000);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && bus.interface()
            && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            return true;
        QThread::msleep(50);
    }
    *error = QStringLiteral("no Secret Service on the bus");
    return false;
}

} // namespace

int restartChild(int argc, char** argv, const RestartStepOptions& options)
{
    QString error;
    if (options.keyring == QLatin1String("none"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + qgetenv("XDG_RUNTIME_DIR") + "/no-bus");
    else if (!restartStartKeyring(options.keyring, &error)) {
        tourPrint(QStringLiteral("FAIL %1: %2").arg(options.step, error));
        return 1;
    }
    QDir::setCurrent(QDir::homePath());
    TourLogState& log = tourLog();
    log.clock.start();
    log.file = std::make_unique<QFile>(QDir(options.outDir).filePath(QStringLiteral("restart-%1.log").arg(options.step)));
    if (!log.file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        log.file.reset();
    qInstallMessageHandler(&tourMessageHandler);

    tolvik::GuardedApplication app(argc, argv);
    tolvik::configureLogging();
    // Every start's own log keeps the app's debug lines, to tell why a scenario failed.
    QLoggingCategory::setFilterRules(QStringLiteral("tolvik.*=true"));
    tolvik::framework_errors::install();
    QApplication::setApplicationName(QStringLiteral("tolvik"));
    QApplication::setDesktopFileName(QStringLiteral("tolvik"));
    TourTransport transport;

    tolvik::Application application(tolvik::LaunchOptions{});
    if (!application.start()) {
        tourPrint(QStringLiteral("FAIL %1: the app did not start: %2").arg(options.step, application.failureText()));
        return 1;
    }
    application.mainWindow()->resize(1440, 900);
    TourContext context;
    context.options.outDir = options.outDir;
    context.transport = &transport;
    transport.away = &context.backendAway;
    // The context goes before the transport: requests sent in between read no flag.
    const auto unwireAway = qScopeGuard([&transport] { transport.away = nullptr; });
    context.application = &application;
    context.email = QString::fromLatin1(kRestartDemoEmail);
    context.password = qEnvironmentVariable("TOLVIK_TOUR_PASSWORD");
    context.prefix = options.step + QLatin1Char('-');
    auto body = [&context, &options]() -> QCoro::Task<void> {
        try {
            if (options.step == QLatin1String("signin"))
                co_await restartStepSignIn(context);
            else if (options.step == QLatin1String("restart"))
                co_await restartStepRestart(context);
            else if (options.step == QLatin1String("no-keychain"))
                co_await restartStepNoKeychain(context);
            else if (options.step == QLatin1String("offline"))
                co_await restartStepOffline(context, options.backendCommand, options.port);
            else if (options.step == QLatin1String("first-use"))
                co_await restartStepFirstUse(context);
            else if (options.step == QLatin1String("kill-edit"))
                co_await restartStepKillEdit(context);
            else if (options.step == QLatin1String("after-kill"))
                co_await restartStepAfterKill(context);
            else if (options.step == QLatin1String("kill-mixed"))
                co_await restartStepKillMixed(context, options.backendCommand);
            else if (options.step == QLatin1String("after-kill-mixed"))
                co_await restartStepAfterKillMixed(context, options.backendCommand);
        } catch (const std::exception& error) {
            tourPrint(QStringLiteral("FAIL %1: stopped: %2").arg(options.step, QString::fromUtf8(error.what())));
            context.failed = true;
        }
        QCoreApplication::exit(context.failed ? 1 : 0);
    };
    QCoro::Task<void> run = body();
    const int code = app.exec();
    return code;
}
