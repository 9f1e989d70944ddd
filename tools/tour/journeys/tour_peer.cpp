#include "tour_peer.h"

#include "../tour_kit.h"
#include "journeys.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/startup/framework_errors.h"
#include "app_bootstrap/startup/launch_options.h"
#include "app_bootstrap/window/main_window.h"
#include "utils/logging/logging.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <exception>

#include <poll.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

TourPeer::~TourPeer()
{
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
    }
    QObject::disconnect(process.get(), nullptr, nullptr, nullptr);
}

bool TourPeer::start(TourContext& context, const QString& journey, const QString& dirName, const QString& email,
                     const QStringList& arguments)
{
    const QString peerDir = QDir(context.options.outDir).filePath(dirName);
    QDir().mkpath(peerDir);
    output.setFileName(QDir(peerDir).filePath(QStringLiteral("peer.out")));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        tourPrintError(QStringLiteral("%1: cannot write %2").arg(journey, output.fileName()));
        return false;
    }
    QStringList all{QStringLiteral("--peer"), peerDir, QStringLiteral("--peer-env"), qEnvironmentVariable("TOLVIK_ENV_FILE"),
                    QStringLiteral("--peer-email"), email};
    all << arguments;
    if (context.options.strict)
        all << QStringLiteral("--strict");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The other person's password is the demo account's; it stays off the command line.
    environment.insert(QStringLiteral("TOLVIK_TOUR_PASSWORD"), context.password);
    // The peer types into no document, unless it is to type a reply into one.
    environment.insert(QStringLiteral("TOLVIK_WEB_EDITOR"),
                       arguments.contains(QStringLiteral("--peer-reply")) ? QStringLiteral("on") : QStringLiteral("off"));
    if (!timeZone.isEmpty())
        environment.insert(QStringLiteral("TZ"), timeZone);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments(all);
#ifdef Q_OS_LINUX
    // Should this process die without cleaning up, the peer goes with it.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    QObject::connect(process.get(), &QProcess::readyRead, process.get(), [this] { take(); });
    process->start();
    tourPrint(QStringLiteral("   peer: %1 as %2; its output in %3")
                  .arg(QCoreApplication::applicationFilePath(), email, peerDir));
    return true;
}

void TourPeer::take()
{
    const QByteArray data = process->readAll();
    output.write(data);
    output.flush();
    partial += data;
    qsizetype end = 0;
    while ((end = partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(partial.left(end).trimmed());
        if (line == QLatin1String("READY"))
            ready = true;
        lines << line;
        partial.remove(0, end + 1);
    }
}

void TourPeer::tell(const QString& line)
{
    process->write(line.toUtf8() + '\n');
    // In the pipe before the caller goes on: what it does next (stopping the stand-in) must not
    // reach the peer before the line does.
    process->waitForBytesWritten(5000);
}

QString TourPeer::tail() const
{
    QFile file(output.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    return QString::fromLocal8Bit(all.right(1500));
}

struct TourPeerInput::Reader
{
    QSocketNotifier notifier{STDIN_FILENO, QSocketNotifier::Read};
};

TourPeerInput::TourPeerInput() : _reader(std::make_unique<Reader>())
{
    QObject::connect(&_reader->notifier, &QSocketNotifier::activated, &_reader->notifier, [this] { readAvailable(); });
}

void TourPeerInput::poll()
{
    if (_closed)
        return;
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    while (!_closed && ::poll(&ready, 1, 0) > 0 && (ready.revents & (POLLIN | POLLHUP)))
        readAvailable();
}

void TourPeerInput::readAvailable()
{
    char buffer[4096];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
        _closed = true;
        _reader->notifier.setEnabled(false);
        return;
    }
    _partial.append(buffer, got);
    qsizetype end = 0;
    while ((end = _partial.indexOf('\n')) >= 0) {
        _lines << QString::fromUtf8(_partial.left(end).trimmed());
        _partial.remove(0, end + 1);
    }
}

TourPeerInput::~TourPeerInput() = default;

bool TourPeerSpells::follow(TourContext& context, const TourPeerInput& input)
{
    const qsizetype aways = input.lines().count(QStringLiteral("AWAY"));
    const qsizetype backs = input.lines().count(QStringLiteral("BACK"));
    if (backs > _over) {
        // What the spell logged is reported as of the spell, whether or not a turn saw it start.
        context.backendAway = true;
        tourReportFaults(context, QStringLiteral("peer-away"));
        context.backendAway = false;
        _over = backs;
    }
    context.backendAway = aways > backs;
    return context.backendAway;
}

int tourPeerChild(int argc, char** argv, const QStringList& raw)
{
    auto value = [&raw](const char* name) {
        const qsizetype at = raw.indexOf(QLatin1String(name));
        return at > 0 ? raw.value(at + 1) : QString();
    };
    const QString outDir = QDir(value("--peer")).absolutePath();
    const QString envFile = QDir(value("--peer-env")).absolutePath();
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tolvik-tour-peer-XXXXXX"));
    if (!root.isValid() || !QDir().mkpath(outDir)) {
        tourPrintError(QStringLiteral("peer: no temporary folder or no %1").arg(outDir));
        return 1;
    }
    tourIsolate(root.path());
    QDir::setCurrent(root.path() + QStringLiteral("/home"));
    qputenv("TOLVIK_ENV_FILE", QFile::encodeName(envFile));
    TourLogState& log = tourLog();
    log.clock.start();
    log.file = std::make_unique<QFile>(QDir(outDir).filePath(QStringLiteral("tour.log")));
    if (!log.file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        log.file.reset();
    qInstallMessageHandler(&tourMessageHandler);

    tolvik::GuardedApplication app(argc, argv);
    tolvik::configureLogging();
    tolvik::framework_errors::install();
    QApplication::setApplicationName(QStringLiteral("tolvik"));
    QApplication::setDesktopFileName(QStringLiteral("tolvik"));
    TourSecureStore secrets;
    TourTransport transport;
    tolvik::Application application(tolvik::LaunchOptions{});
    if (!application.start()) {
        tourPrintError(QStringLiteral("peer: the app did not start: ") + application.failureText());
        return 1;
    }
    application.mainWindow()->resize(1440, 900);
    TourContext context;
    context.options.outDir = outDir;
    context.options.strict = raw.contains(QStringLiteral("--strict"));
    context.transport = &transport;
    transport.away = &context.backendAway;
    // The context goes before the transport: requests sent in between read no flag.
    const auto unwireAway = qScopeGuard([&transport] { transport.away = nullptr; });
    // The driver's AWAY and BACK tell this client of the stand-in's spells.
    context.backendAway.told = true;
    context.application = &application;
    context.email = value("--peer-email");
    context.password = qEnvironmentVariable("TOLVIK_TOUR_PASSWORD");
    context.prefix = QStringLiteral("peer-");
    TourPeerTask task{value("--peer-room"), value("--peer-team"), value("--peer-text"), value("--peer-document")};
    task.taskId = value("--peer-task");
    task.taskTitle = value("--peer-title");
    task.reply = value("--peer-reply");
    task.attentionItemId = value("--peer-needs-you");
    task.groups = raw.contains(QStringLiteral("--peer-groups"));
    task.wallet = raw.contains(QStringLiteral("--peer-wallet"));
    task.pulse = raw.contains(QStringLiteral("--peer-pulse"));
    task.boardReturn = raw.contains(QStringLiteral("--peer-board-return"));
    task.watch = value("--peer-watch");
    task.watchArgument = value("--peer-watch-arg");
    task.watchRoute = value("--peer-route");
    auto body = [&context, task]() -> QCoro::Task<void> {
        int code = 1;
        try {
            auto walk = tourPeerWalk(context, task);
            code = co_await std::move(walk);
        } catch (const std::exception& error) {
            tourPrintError(QStringLiteral("peer: stopped: ") + QString::fromUtf8(error.what()));
        }
        QCoreApplication::exit(tourVerdict(context) == 0 ? code : 1);
    };
    QCoro::Task<void> run = body();
    return app.exec();
}
