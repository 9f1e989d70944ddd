// The restart tour's driver: a private home, a session bus and keyring for each start, the real
// stand-in program, each start run as this program again, and the verdicts it printed.
#include "tour_restart.h"

#include "restartable_backend.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

namespace {

struct RestartHome
{
    QString root;
    QString home() const { return root + QStringLiteral("/home"); }
    QString runtime() const { return root + QStringLiteral("/runtime"); }
};

RestartHome restartMakeHome(const QString& root)
{
    RestartHome home{root};
    QDir().mkpath(home.home());
    QDir().mkpath(home.runtime());
    QFile::setPermissions(home.runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return home;
}

QProcessEnvironment restartEnvironment(const RestartHome& home, const QString& envFile, const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString h = home.home();
    env.insert(QStringLiteral("HOME"), h);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), h + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), h + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), h + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), h + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.runtime());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TOLVIK_ENV_FILE"), envFile);
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Each start turns the editor's web engine on or off for what it does (main).
    env.remove(QStringLiteral("TOLVIK_WEB_EDITOR"));
    if (display.isEmpty())
        env.remove(QStringLiteral("DISPLAY"));
    else
        env.insert(QStringLiteral("DISPLAY"), display);
    return env;
}

// Runs one start; its PASS/FAIL lines are printed and counted.
// A file a start writes to have the driver act (start or stop the stand-in) while it runs.
struct RestartCue
{
    QString file;
    std::function<void()> act;
};

// Each of `cues` acts once its file is there.
int restartRunChild(const QString& self, const QStringList& childArguments, const QString& keyring,
                    const QProcessEnvironment& env, QStringList* verdicts, std::vector<RestartCue> cues = {})
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments = childArguments;
    arguments << QStringLiteral("--keyring") << keyring;
    if (keyring == QLatin1String("none")) {
        child.start(self, arguments);
    } else {
        arguments.prepend(self);
        arguments.prepend(QStringLiteral("--"));
        child.start(QStringLiteral("dbus-run-session"), arguments);
    }
    if (!child.waitForStarted(10000)) {
        tourPrintError(QStringLiteral("could not start %1").arg(child.program()));
        return 1;
    }
    QElapsedTimer running;
    running.start();
    while (!child.waitForFinished(100) && running.elapsed() < kRestartChildCapMs) {
        for (RestartCue& cue : cues)
            if (cue.act && QFile::exists(cue.file))
                std::exchange(cue.act, nullptr)();
    }
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(5000);
        tourPrint(QStringLiteral("FAIL %1: did not end within %2 s").arg(childArguments.value(1)).arg(kRestartChildCapMs / 1000));
        verdicts->append(QStringLiteral("FAIL ") + childArguments.value(1));
        return 1;
    }
    for (const QString& line : QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        tourPrint(line);
        if (line.startsWith(QLatin1String("PASS ")) || line.startsWith(QLatin1String("FAIL ")))
            verdicts->append(line.section(u':', 0, 0));
    }
    tourLogLine(QString::fromLocal8Bit(child.readAllStandardError()));
    return child.exitCode();
}

// Files under `root` holding any of `needles`, outside the keyring's own folder.
QStringList restartSecretsOnDisk(const QString& root, const QList<QByteArray>& needles)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QLatin1String("/.local/share/keyrings/")))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QByteArray& needle : needles) {
            if (!needle.isEmpty() && bytes.contains(needle)) {
                found << QDir(root).relativeFilePath(path) + QStringLiteral(" (") + QString::fromLatin1(needle.left(3)) + "…)";
                break;
            }
        }
    }
    return found;
}

QString restartStartXvfb(QProcess* xvfb)
{
    for (int n = 90; n < 120; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        xvfb->setStandardOutputFile(QProcess::nullDevice());
        xvfb->setStandardErrorFile(QProcess::nullDevice());
        xvfb->start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                                             QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!xvfb->waitForStarted(3000))
            return {};
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000 && xvfb->state() == QProcess::Running) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                return QStringLiteral(":%1").arg(n);
            QThread::msleep(50);
        }
        return {};
    }
    return {};
}

} // namespace

int restartDriver(const QString& self, const QString& outDir, bool keep)
{
    QElapsedTimer total;
    total.start();
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tolvik-restarts-XXXXXX"));
    if (!root.isValid() || !QDir().mkpath(outDir)) {
        tourPrintError(QStringLiteral("no temporary or output folder"));
        return 1;
    }
    root.setAutoRemove(!keep);
    // Captures of an earlier run would pass for this one's.
    for (const QString& stale : QDir(outDir).entryList({QStringLiteral("*.png")}, QDir::Files))
        QFile::remove(QDir(outDir).filePath(stale));
    TourLogState& log = tourLog();
    log.clock.start();
    log.file = std::make_unique<QFile>(QDir(outDir).filePath(QStringLiteral("restarts.log")));
    if (!log.file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        log.file.reset();
    const QString backendProgram =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../devbackend/tolvik-devbackend"));
    if (!QFileInfo(backendProgram).isExecutable()) {
        tourPrintError(QStringLiteral("%1 was not built").arg(backendProgram));
        return 1;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
        tourPrintError(QStringLiteral("dbus-run-session and gnome-keyring-daemon are needed (scripts/setup installs them); skipped"));
        return 77;
    }
    // The stand-in is started on this port again and again. A port the system hands
    // out (port 0) comes from the range every outgoing connection of the tests running
    // beside this one draws from, so one may take it between two starts: the port is
    // picked below that range instead.
    quint16 port = 0;
    for (int attempt = 0; attempt < 200 && port == 0; ++attempt) {
        const auto candidate = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, candidate))
            port = candidate;
    }
    if (port == 0) {
        tourPrintError(QStringLiteral("no free port"));
        return 1;
    }
    const QString password = tourRandomPassword();
    const QString keyringPassword = tourRandomPassword();
    const QStringList backendCommand{backendProgram,
                                     QStringLiteral("--port"),
                                     QString::number(port),
                                     QStringLiteral("--data"),
                                     root.filePath(QStringLiteral("stand-in.sqlite")),
                                     QStringLiteral("--seed"),
                                     QStringLiteral("demo"),
                                     QStringLiteral("--demo-password"),
                                     password};
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const QString envFile = root.filePath(QStringLiteral("tour.env"));
    {
        QFile env(envFile);
        if (!env.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        env.write(QStringLiteral("SUPABASE_URL=%1\nSUPABASE_ANON_KEY=dev-anon-key\nBACKEND_URL=%1\nWEB_BASE_URL=%1\n").arg(url).toUtf8());
    }
    const RestartHome homeA = restartMakeHome(root.filePath(QStringLiteral("a")));
    const RestartHome homeB = restartMakeHome(root.filePath(QStringLiteral("b")));
    tourPrint(QStringLiteral("restart tour: stand-in program on %1, homes under %2%3")
                  .arg(url, root.path(), keep ? QStringLiteral(" (kept)") : QString()));

    QProcess backend;
    backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // While the stand-in is stopped this process holds its port: the journeys run beside this one
    // pick their stand-ins' ports from the same range, and one given it answered this tour's app as
    // a stranger (401, then a refused refresh that signed it out). A child that starts the stand-in
    // itself may still do so.
    int heldPort = -1;
    const auto releasePort = qScopeGuard([&heldPort] {
        if (heldPort >= 0)
            ::close(heldPort);
    });
    auto stopBackend = [&backend, &heldPort, port] {
        restartStopProcess(&backend);
        if (heldPort < 0)
            heldPort = tolvik::devbackend::holdStoppedServerPort(port, true);
    };
    auto startBackend = [&backend, &backendCommand, &heldPort, port] {
        if (heldPort >= 0)
            ::close(heldPort);
        heldPort = -1;
        backend.setStandardOutputFile(QProcess::nullDevice());
        backend.start(backendCommand.value(0), backendCommand.mid(1));
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(100))
                return true;
            QThread::msleep(50);
        }
        return false;
    };
    if (!startBackend()) {
        tourPrintError(QStringLiteral("the stand-in did not start"));
        return 1;
    }
    QProcess xvfb;
    const QString display = QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ? QString() : restartStartXvfb(&xvfb);

    auto childArgs = [&outDir, &backendCommand, port](const QString& step) {
        return QStringList{QStringLiteral("--restart-step"), step, QStringLiteral("--restart-out"), outDir,
                           QStringLiteral("--restart-port"), QString::number(port), QStringLiteral("--restart-backend"),
                           backendCommand.join(u'\x1f')};
    };
    QProcessEnvironment envA = restartEnvironment(homeA, envFile, {});
    envA.insert(QStringLiteral("TOLVIK_TOUR_PASSWORD"), password);
    envA.insert(QStringLiteral("TOLVIK_TOUR_KEYRING_PASSWORD"), keyringPassword);
    QProcessEnvironment envB = restartEnvironment(homeB, envFile, display);
    envB.insert(QStringLiteral("TOLVIK_TOUR_PASSWORD"), password);

    // The login keyring exists, as on a desktop the user has logged in to once.
    {
        QProcess prepare;
        prepare.setProcessEnvironment(envA);
        prepare.setStandardOutputFile(QProcess::nullDevice());
        prepare.setStandardErrorFile(QProcess::nullDevice());
        prepare.start(QStringLiteral("dbus-run-session"),
                      {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null; sleep 1")});
        prepare.waitForStarted(5000);
        prepare.write(keyringPassword.toUtf8());
        prepare.closeWriteChannel();
        prepare.waitForFinished(15000);
    }

    QStringList verdicts;
    tourPrint(QStringLiteral("-- 1. sign in, quit, start again"));
    restartRunChild(self, childArgs(QStringLiteral("signin")), QStringLiteral("unlock"), envA, &verdicts);
    restartRunChild(self, childArgs(QStringLiteral("restart")), QStringLiteral("unlock"), envA, &verdicts);
    tourPrint(QStringLiteral("-- 3, 4. offline start with the stand-in stopped, then the stand-in back"));
    stopBackend();
    restartRunChild(self, childArgs(QStringLiteral("offline")), QStringLiteral("unlock"), envA, &verdicts);
    startBackend();
    tourPrint(QStringLiteral("-- 6, 7. killed with SIGKILL mid-edit offline, then started again online"));
    stopBackend();
    restartRunChild(self, childArgs(QStringLiteral("kill-edit")), QStringLiteral("unlock"), envA, &verdicts);
    startBackend();
    restartRunChild(self, childArgs(QStringLiteral("after-kill")), QStringLiteral("unlock"), envA, &verdicts);
    tourPrint(QStringLiteral("-- 8, 9. a task title, a message and a page's text made offline, killed with SIGKILL within "
                             "a second of the reconnect, then started again online"));
    const QString mixedAway = QDir(outDir).filePath(QStringLiteral("kill-mixed.away"));
    const QString mixedBack = QDir(outDir).filePath(QStringLiteral("kill-mixed.back"));
    QFile::remove(mixedAway);
    QFile::remove(mixedBack);
    restartRunChild(self, childArgs(QStringLiteral("kill-mixed")), QStringLiteral("unlock"), envA, &verdicts,
                    {{mixedAway, [&stopBackend] { stopBackend(); }}, {mixedBack, [&startBackend] { startBackend(); }}});
    QFile::remove(mixedAway);
    QFile::remove(mixedBack);
    restartRunChild(self, childArgs(QStringLiteral("after-kill-mixed")), QStringLiteral("unlock"), envA, &verdicts);
    tourPrint(QStringLiteral("-- 2. start again with no keychain (no session bus)"));
    restartRunChild(self, childArgs(QStringLiteral("no-keychain")), QStringLiteral("none"), envA, &verdicts);
    tourPrint(QStringLiteral("-- 5. a first-use keyring: its prompt on the first write%1")
                  .arg(display.isEmpty() ? QStringLiteral(" (no Xvfb: the prompt cannot show)") : QString()));
    restartRunChild(self, childArgs(QStringLiteral("first-use")), QStringLiteral("fresh"), envB, &verdicts);
    restartStopProcess(&backend);
    restartStopProcess(&xvfb);

    const QStringList leaks = restartSecretsOnDisk(root.path(), {password.toUtf8(), QByteArrayLiteral("eyJ")});
    // The stand-in's own database holds its tokens and the env file is the tour's: only the homes count.
    QStringList homeLeaks;
    for (const QString& leak : leaks) {
        if (leak.startsWith(QLatin1String("a/")) || leak.startsWith(QLatin1String("b/")))
            homeLeaks << leak;
    }
    RestartVerdict secrets;
    secrets.pass = homeLeaks.isEmpty();
    secrets.saw = homeLeaks.isEmpty() ? QStringLiteral("neither the password nor \"eyJ\" outside the keyring's files")
                                      : QStringLiteral("found in ") + homeLeaks.join(QStringLiteral(", "));
    restartReport(QStringLiteral("secrets on disk"), secrets);
    verdicts << (secrets.pass ? QStringLiteral("PASS secrets on disk") : QStringLiteral("FAIL secrets on disk"));
    int failed = 0;
    for (const QString& verdict : verdicts)
        failed += verdict.startsWith(QLatin1String("FAIL")) ? 1 : 0;
    // Every scenario must have reported, not only none failed.
    bool complete = true;
    for (const char* scenario : {"sign-in", "restart signed in", "no keychain", "offline start", "backend back",
                                 "backend drop while running", "first-use keyring prompt", "kill mid-edit",
                                 "kept edit sent once after a kill", "kill at reconnect",
                                 "every write once after a kill at reconnect",
                                 "a second client told after a kill at reconnect", "secrets on disk"}) {
        if (!verdicts.contains(QStringLiteral("PASS ") + QLatin1String(scenario)))
            complete = false;
    }
    tourPrint(QStringLiteral("restart tour: %1 in %2 s; captures in %3")
                  .arg(failed == 0 && complete ? QStringLiteral("all passed") : QStringLiteral("%1 failed").arg(failed))
                  .arg(total.elapsed() / 1000.0, 0, 'f', 1)
                  .arg(outDir));
    return failed == 0 && complete ? 0 : 1;
}
