// The measuring run's driver: for each size the real stand-in program with that many extra rooms,
// a private home, the two starts of the app (this program again), the peer's messages sent over
// the stand-in's API while the second start waits for them, and a table of the figures.
#include "tour_scale.h"
#include "tour_kit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <memory>

namespace {

constexpr int kScaleSeedCapMs = 30 * 60 * 1000;
constexpr int kScaleChildCapMs = 60 * 60 * 1000;

struct ScaleRunSettings
{
    QList<int> sizes{1000, 5000, 10000};
    int perRoom = kScaleDefaultMessages;
    int arrivals = kScaleDefaultArrivals;
    int switches = kScaleDefaultSwitches;
    int padBytes = 0;
    QString outDir;
    QString perfDir; // TOLVIK_SCALE_PERF: a `perf record -g` of each phase of the second start
    // TOLVIK_SCALE_PERF_CALL_GRAPH (e.g. "dwarf"): how perf walks the stacks; an optimised build
    // keeps no frame pointers, so the default walk stops at the sampled function.
    QString perfCallGraph;
};

// The figures of one size, by name, in the order the starts printed them.
struct ScaleFigures
{
    QStringList names;
    QMap<QString, QString> values;
    bool failed = false;
    void take(const QString& line)
    {
        for (const QString& pair : line.split(u' ', Qt::SkipEmptyParts)) {
            const QString name = pair.section(u'=', 0, 0);
            if (!values.contains(name))
                names << name;
            values.insert(name, pair.section(u'=', 1));
        }
    }
};

QProcessEnvironment scaleChildEnvironment(const QString& root, const QString& envFile, const QString& password)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = root + QStringLiteral("/home");
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    // No session bus: no keychain, notification server or portal of the developer's is touched.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + root + QStringLiteral("/runtime/no-bus"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TOLVIK_ENV_FILE"), envFile);
    env.insert(QStringLiteral("TOLVIK_WEB_EDITOR"), QStringLiteral("off"));
    env.insert(QStringLiteral("TOLVIK_TOUR_PASSWORD"), password);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

// The peer: signed in over the stand-in's API, it sends the burst as fast as the stand-in takes it.
class ScalePeer
{
public:
    explicit ScalePeer(QString url) : _url(std::move(url)) {}

    bool signIn(const QString& email, const QString& password)
    {
        QNetworkRequest request(QUrl(_url + QStringLiteral("/auth/v1/token?grant_type=password")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("apikey", "dev-anon-key");
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}})
                                    .toJson(QJsonDocument::Compact);
        std::unique_ptr<QNetworkReply> reply(_network.post(request, body));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        _token = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("access_token")).toString().toUtf8();
        return !_token.isEmpty();
    }

    // Sends `count` messages into the room; `done` gets the failures once every answer is in.
    void send(const QString& roomId, int count, std::function<void(int failures, double ms)> done)
    {
        _clock.start();
        _left = count;
        _failures = 0;
        _done = std::move(done);
        for (int i = 0; i < count; ++i) {
            QNetworkRequest request(QUrl(_url + QStringLiteral("/api/v1/chat/send")));
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            request.setRawHeader("apikey", "dev-anon-key");
            request.setRawHeader("Authorization", "Bearer " + _token);
            const QJsonObject message{{QStringLiteral("id"), scaleArrivalId(i)},
                                      {QStringLiteral("room_id"), roomId},
                                      {QStringLiteral("message_type"), QStringLiteral("text")},
                                      {QStringLiteral("content"), QStringLiteral("Arriving, message %1 of the burst.").arg(i + 1)}};
            QNetworkReply* reply = _network.post(request, QJsonDocument(message).toJson(QJsonDocument::Compact));
            QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (status < 200 || status >= 300)
                    ++_failures;
                reply->deleteLater();
                if (--_left == 0 && _done)
                    std::exchange(_done, nullptr)(_failures, double(_clock.elapsed()));
            });
        }
    }

private:
    QString _url;
    QByteArray _token;
    QNetworkAccessManager _network;
    QElapsedTimer _clock;
    int _left = 0;
    int _failures = 0;
    std::function<void(int, double)> _done;
};

// One start of the app; its FIGURE lines go to `figures`, "SEND" lines to the peer.
bool scaleRunChild(const QString& self, const QString& step, const ScaleRunSettings& settings, int rooms,
                   const QString& root, const QProcessEnvironment& env, ScalePeer* peer, ScaleFigures* figures)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setStandardErrorFile(QDir(root).filePath(QStringLiteral("%1.err").arg(step)));
    QEventLoop loop;
    QByteArray pending;
    std::unique_ptr<QProcess> perf;
    auto onLine = [&](const QString& line) {
        if (line.startsWith(QLatin1String("FIGURE "))) {
            tourPrint(QStringLiteral("   %1 rooms, %2: %3").arg(rooms).arg(step, line.mid(7)));
            figures->take(line.mid(7));
        } else if (line.startsWith(QLatin1String("SEND ")) && peer) {
            const QStringList parts = line.split(u' ');
            peer->send(parts.value(1), parts.value(2).toInt(), [rooms](int failures, double ms) {
                tourPrint(QStringLiteral("   %1 rooms: the peer's burst answered in %2 ms, %3 refused").arg(rooms).arg(ms).arg(failures));
            });
        } else if (line.startsWith(QLatin1String("PHASE ")) && !settings.perfDir.isEmpty() && !perf) {
            perf = std::make_unique<QProcess>();
            perf->setStandardOutputFile(QProcess::nullDevice());
            perf->setStandardErrorFile(QProcess::nullDevice());
            QStringList perfArgs{QStringLiteral("record")};
            perfArgs << (settings.perfCallGraph.isEmpty() ? QStringList{QStringLiteral("-g")}
                                                          : QStringList{QStringLiteral("--call-graph"), settings.perfCallGraph});
            perfArgs << QStringLiteral("-p") << QString::number(child.processId()) << QStringLiteral("-o")
                     << QDir(settings.perfDir).filePath(QStringLiteral("%1-%2.data").arg(rooms).arg(line.mid(6)));
            // Waits too (the main thread blocked, not computing): TOLVIK_SCALE_PERF_EVENTS=cpu-clock,sched:sched_switch.
            for (const QString& event : qEnvironmentVariable("TOLVIK_SCALE_PERF_EVENTS").split(u',', Qt::SkipEmptyParts))
                perfArgs << QStringLiteral("-e") << event;
            perf->start(QStringLiteral("perf"), perfArgs);
            perf->waitForStarted(5000);
        } else if (line.startsWith(QLatin1String("PHASE-END ")) && perf) {
            ::kill(pid_t(perf->processId()), SIGINT);
            perf->waitForFinished(60000);
            perf.reset();
        } else if (!line.isEmpty()) {
            tourPrint(QStringLiteral("   %1 rooms, %2: %3").arg(rooms).arg(step, line));
        }
    };
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, [&] {
        pending += child.readAllStandardOutput();
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            onLine(QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
        }
    });
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer cap;
    cap.setSingleShot(true);
    QObject::connect(&cap, &QTimer::timeout, &loop, &QEventLoop::quit);
    cap.start(kScaleChildCapMs);
    child.start(self, {QStringLiteral("--scale-step"), step, QStringLiteral("--scale-root"), root,
                       QStringLiteral("--scale-rooms"), QString::number(rooms), QStringLiteral("--scale-messages"),
                       QString::number(settings.perRoom), QStringLiteral("--scale-arrivals"), QString::number(settings.arrivals),
                       QStringLiteral("--scale-switches"), QString::number(settings.switches),
                       QStringLiteral("--scale-pad"), QString::number(step == QLatin1String("start") ? settings.padBytes : 0)});
    if (!child.waitForStarted(10000)) {
        tourPrintError(QStringLiteral("scale: could not start %1").arg(self));
        return false;
    }
    loop.exec();
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished(5000);
        tourPrintError(QStringLiteral("scale: the %1 start did not end within %2 min").arg(step).arg(kScaleChildCapMs / 60000));
        return false;
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        QFile err(QDir(root).filePath(QStringLiteral("%1.err").arg(step)));
        const QString said = err.open(QIODevice::ReadOnly) ? QString::fromUtf8(err.readAll().right(1500)) : QString();
        tourPrintError(QStringLiteral("scale: the %1 start failed (%2); its log: %3\n%4")
                           .arg(step)
                           .arg(child.exitCode())
                           .arg(QDir(root).filePath(QStringLiteral("scale-%1.log").arg(step)), said));
        return false;
    }
    return true;
}

// One size: the stand-in seeded, both starts, the stand-in stopped.
ScaleFigures scaleRunSize(const QString& self, const ScaleRunSettings& settings, int rooms)
{
    ScaleFigures figures;
    figures.failed = true;
    const QString root = QDir(settings.outDir).filePath(QStringLiteral("rooms-%1").arg(rooms));
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/home"));
    QDir().mkpath(root + QStringLiteral("/runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString backendProgram =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../devbackend/tolvik-devbackend"));
    const QString password = tourRandomPassword();
    QProcess backend;
    QProcessEnvironment backendEnv = QProcessEnvironment::systemEnvironment();
    backendEnv.insert(QStringLiteral("TOLVIK_DEV_SCALE_ROOMS"), QString::number(rooms));
    backendEnv.insert(QStringLiteral("TOLVIK_DEV_SCALE_MESSAGES"), QString::number(settings.perRoom));
    backend.setProcessEnvironment(backendEnv);
    backend.setStandardErrorFile(QDir(root).filePath(QStringLiteral("stand-in.err")));
    QElapsedTimer seeding;
    seeding.start();
    backend.start(backendProgram, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                                   QDir(root).filePath(QStringLiteral("stand-in.sqlite")), QStringLiteral("--seed"),
                                   QStringLiteral("demo"), QStringLiteral("--demo-password"), password});
    // Its first line comes once the seed is in: "tolvik-devbackend listening on <url>".
    QString url;
    QByteArray out;
    while (url.isEmpty() && seeding.elapsed() < kScaleSeedCapMs && backend.state() != QProcess::NotRunning) {
        backend.waitForReadyRead(1000);
        out += backend.readAllStandardOutput();
        const qsizetype at = out.indexOf("listening on ");
        const qsizetype end = at >= 0 ? out.indexOf('\n', at) : -1;
        if (end > at)
            url = QString::fromUtf8(out.mid(at + 13, end - at - 13)).trimmed();
    }
    if (url.isEmpty()) {
        tourPrintError(QStringLiteral("scale: the stand-in did not start with %1 rooms (%2)").arg(rooms).arg(root));
        backend.kill();
        backend.waitForFinished(5000);
        return figures;
    }
    // The request log is not read; it must not fill the pipe either.
    QObject::connect(&backend, &QProcess::readyReadStandardOutput, &backend, [&backend] { backend.readAllStandardOutput(); });
    tourPrint(QStringLiteral("-- %1 rooms of %2 messages: the stand-in seeded and listening after %3 s at %4")
                  .arg(rooms)
                  .arg(settings.perRoom)
                  .arg(seeding.elapsed() / 1000.0, 0, 'f', 1)
                  .arg(url));
    const QString envFile = QDir(root).filePath(QStringLiteral("tour.env"));
    {
        QFile env(envFile);
        if (!env.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return figures;
        env.write(QStringLiteral("SUPABASE_URL=%1\nSUPABASE_ANON_KEY=dev-anon-key\nBACKEND_URL=%1\nWEB_BASE_URL=%1\n").arg(url).toUtf8());
    }
    const QProcessEnvironment env = scaleChildEnvironment(root, envFile, password);
    ScalePeer peer(url);
    bool ok = peer.signIn(QString::fromLatin1(kScalePeerEmail), password);
    if (!ok)
        tourPrintError(QStringLiteral("scale: the peer could not sign in"));
    ok = ok && scaleRunChild(self, QStringLiteral("signin"), settings, rooms, root, env, nullptr, &figures);
    ok = ok && scaleRunChild(self, QStringLiteral("start"), settings, rooms, root, env, &peer, &figures);
    backend.terminate();
    if (!backend.waitForFinished(10000))
        backend.kill();
    backend.waitForFinished(5000);
    figures.failed = !ok;
    return figures;
}

} // namespace

int scaleDriver(const QString& self, const QStringList& arguments)
{
    ScaleRunSettings settings;
    settings.outDir = QDir(QStringLiteral("scale")).absolutePath();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const QString value = arguments.value(i + 1);
        if (arg == QLatin1String("--scale"))
            continue;
        if (arg == QLatin1String("--rooms")) {
            settings.sizes.clear();
            for (const QString& size : value.split(u',', Qt::SkipEmptyParts))
                settings.sizes << size.toInt();
            ++i;
        } else if (arg == QLatin1String("--messages")) {
            settings.perRoom = value.toInt();
            ++i;
        } else if (arg == QLatin1String("--arrivals")) {
            settings.arrivals = value.toInt();
            ++i;
        } else if (arg == QLatin1String("--switches")) {
            settings.switches = value.toInt();
            ++i;
        } else if (arg == QLatin1String("--pad")) {
            settings.padBytes = value.toInt();
            ++i;
        } else if (!arg.startsWith(u'-')) {
            settings.outDir = QDir(arg).absolutePath();
        } else {
            tourPrintError(QStringLiteral("scale: unknown option %1").arg(arg));
            return 2;
        }
    }
    if (settings.sizes.isEmpty() || settings.perRoom < 1 || settings.arrivals < 1 || settings.switches < 1
        || settings.padBytes < 0) {
        tourPrintError(QStringLiteral("scale: sizes, messages, arrivals and switches must be positive, padding not negative"));
        return 2;
    }
    settings.perfDir = qEnvironmentVariable("TOLVIK_SCALE_PERF");
    settings.perfCallGraph = qEnvironmentVariable("TOLVIK_SCALE_PERF_CALL_GRAPH");
    if (!settings.perfDir.isEmpty())
        QDir().mkpath(settings.perfDir);
    QDir().mkpath(settings.outDir);
    tourLog().clock.start();
    tourPrint(QStringLiteral("scale run: %1 arrivals and %2 switches at each size; folders under %3")
                  .arg(settings.arrivals)
                  .arg(settings.switches)
                  .arg(settings.outDir));
    QList<ScaleFigures> all;
    bool failed = false;
    for (int rooms : settings.sizes) {
        all << scaleRunSize(self, settings, rooms);
        failed = failed || all.last().failed;
    }
    // The table: one line a figure, one column a size.
    QStringList names;
    for (const ScaleFigures& figures : all)
        for (const QString& name : figures.names)
            if (!names.contains(name))
                names << name;
    QString header = QStringLiteral("%1").arg(QStringLiteral("rooms"), -30);
    for (int rooms : settings.sizes)
        header += QStringLiteral("%1").arg(rooms, 10);
    tourPrint(header);
    for (const QString& name : names) {
        QString line = QStringLiteral("%1").arg(name, -30);
        for (const ScaleFigures& figures : all)
            line += QStringLiteral("%1").arg(figures.values.value(name, QStringLiteral("-")), 10);
        tourPrint(line);
    }
    return failed ? 1 : 0;
}
