#include "platform/linux/tracker_signals/linux_tracker_host.h"

#include "platform/linux/meeting_host/recording_stream_watch.h"

#include "platform/host_channels.h"
#include "platform/linux/tracker_signals/tracker_signal_reading.h"
#include "platform/linux/tracker_signals/tracker_x11_watch.h"
#include "utils/async/spawn.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace tolvik {

namespace {

const QString kTrackerLogind = QStringLiteral("org.freedesktop.login1");
const QString kTrackerProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kTrackerMprisPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kTrackerMprisPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kTrackerMprisPrefix = QStringLiteral("org.mpris.MediaPlayer2.");

QByteArray trackerHostRead(const QString& path, qint64 limit = 65536)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(limit);
}

QVariant trackerUnwrap(const QVariant& value)
{
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

} // namespace

LinuxTrackerHost::LinuxTrackerHost(Options options, Emit emit, QObject* parent)
    : QObject(parent)
    , _options(std::move(options))
    , _emit(std::move(emit))
{
    if (!_options.ownPid)
        _options.ownPid = QCoreApplication::applicationPid();
    const QString type = _options.sessionType.value_or(qEnvironmentVariable("XDG_SESSION_TYPE"));
    _wayland = type.compare(QStringLiteral("wayland"), Qt::CaseInsensitive) == 0;
}

LinuxTrackerHost::~LinuxTrackerHost()
{
    stop();
}

void LinuxTrackerHost::install(HostChannels& channels, QPointer<RecordingStreamWatch> microphones)
{
    // Made on the first call, so installing the channels opens no bus.
    auto host = std::make_shared<std::unique_ptr<LinuxTrackerHost>>();
    const auto hostOf = [host, &channels, microphones]() -> LinuxTrackerHost& {
        if (!*host)
            *host = std::make_unique<LinuxTrackerHost>(Options{.microphones = microphones}, [&channels](const Json& signal) {
                spawn([](HostChannels& to, Json sent) -> QCoro::Task<void> {
                    co_await to.callApp(QString::fromLatin1(kChannel), QStringLiteral("signal"), sent);
                }(channels, signal), "tracker signal");
            });
        return **host;
    };
    channels.setHandler(QString::fromLatin1(kChannel), [hostOf](QString method, Json args) -> QCoro::Task<Json> {
        if (method == QLatin1String("start")) {
            QStringList clis;
            if (args.is_object() && args.contains("agentClis") && args["agentClis"].is_array())
                for (const Json& name : args["agentClis"])
                    if (name.is_string())
                        clis.append(QString::fromStdString(name.get<std::string>()));
            hostOf().start(clis);
            co_return Json();
        }
        if (method == QLatin1String("stop")) {
            hostOf().stop();
            co_return Json();
        }
        if (method == QLatin1String("installedApps"))
            co_return hostOf().installedApps();
        if (method == QLatin1String("requestAccessibility"))
            co_return Json(hostOf().accessibilityGranted());
        throw HostChannelNotImplementedError(QString::fromLatin1(kChannel), method);
    });
}

void LinuxTrackerHost::start(const QStringList& agentClis)
{
    _agentClis = agentClis;
    if (_running)
        return;
    _running = true;
    if (_wayland) {
        _emit(Json{{"type", "accessibility"}, {"granted", false}});
    } else {
        _x11 = TrackerX11Watch::open(_emit, [this](const QString& appId, const QString& windowClass) { return nameOf(appId, windowClass); }, _options.ownPid);
        if (_x11)
            _x11->refresh();
    }
    watchLock();
    if (RecordingStreamWatch* streams = _options.microphones.data()) {
        _micWatch = connect(streams, &RecordingStreamWatch::streamsChanged, this, &LinuxTrackerHost::sendMicrophone);
        sendMicrophone();
    }
    watchMedia();
    _timer = new QTimer(this);
    _timer->setInterval(_options.pollMs);
    connect(_timer, &QTimer::timeout, this, &LinuxTrackerHost::poll);
    _timer->start();
    poll();
}

void LinuxTrackerHost::stop()
{
    if (!_running)
        return;
    _running = false;
    disconnect(_micWatch);
    _micActive.reset();
    delete _timer;
    _timer = nullptr;
    _x11.reset();
    _options.systemBus.disconnect(kTrackerLogind, _sessionPath, kTrackerProperties, QStringLiteral("PropertiesChanged"),
                                  this, SLOT(onLogindProperties(QDBusMessage)));
    for (const auto& [path, interface] : {std::pair{QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver")},
                                          std::pair{QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")}})
        _options.sessionBus.disconnect(QString(), path, interface, QStringLiteral("ActiveChanged"), this,
                                       SLOT(onScreenSaverActive(QDBusMessage)));
    _options.sessionBus.disconnect(QString(), kTrackerMprisPath, kTrackerProperties, QStringLiteral("PropertiesChanged"),
                                   this, SLOT(onPlayerProperties(QDBusMessage)));
    _options.sessionBus.disconnect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                                   SLOT(onNameOwnerChanged(QDBusMessage)));
    _sessionPath.clear();
    _locked.reset();
    _players.clear();
    _playing.reset();
    _agentRunning.reset();
    _folder.reset();
    _lastIdle.reset();
}

QString LinuxTrackerHost::nameOf(const QString& appId, const QString& windowClass) const
{
    const QStringList dirs = _options.applicationDirs.isEmpty()
                                 ? QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)
                                 : _options.applicationDirs;
    // The id's own entry, then the class's ("code.desktop" names the class "Code"); a class is
    // another client's text, so nothing with a "/" makes a path.
    QStringList names;
    for (const QString& candidate : {appId, windowClass.trimmed(), windowClass.trimmed().toLower()})
        if (!candidate.isEmpty() && !names.contains(candidate) && !candidate.contains(u'/'))
            names.append(candidate);
    for (const QString& name : std::as_const(names)) {
        for (const QString& dir : dirs) {
            const QByteArray text = trackerHostRead(dir + u'/' + name + QStringLiteral(".desktop"));
            if (const std::optional<tracker_reading::DesktopEntry> entry = tracker_reading::desktopEntryOf(text))
                if (!entry->name.trimmed().isEmpty())
                    return entry->name;
        }
    }
    return windowClass.trimmed().isEmpty() ? appId : windowClass.trimmed();
}

Json LinuxTrackerHost::installedApps() const
{
    const QStringList dirs = _options.applicationDirs.isEmpty()
                                 ? QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)
                                 : _options.applicationDirs;
    Json apps = Json::array();
    QSet<QString> seen;
    QSet<QString> listedIds;
    for (const QString& dir : dirs) {
        const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            const QString id = file.completeBaseName();
            if (seen.contains(id))
                continue; // the first folder's entry hides the later ones
            seen.insert(id);
            const std::optional<tracker_reading::DesktopEntry> entry =
                tracker_reading::desktopEntryOf(trackerHostRead(file.filePath()));
            // A terminal program's windows are its terminal's: a rule for it would match nothing.
            if (!entry || !entry->listed || entry->terminal)
                continue;
            // The id the signals report for the app's windows, so a rule made from this list
            // applies to them ("debian-xterm.desktop" runs xterm, whose windows say "xterm").
            const QString appId = tracker_reading::appIdForDesktopEntry(id, *entry);
            if (listedIds.contains(appId.toLower()))
                continue;
            listedIds.insert(appId.toLower());
            apps.push_back(Json{{"id", appId.toStdString()}, {"name", entry->name.toStdString()}});
        }
    }
    // Apps with windows open but no desktop entry, by their class, so they can be given a rule too.
    std::unique_ptr<TrackerX11Watch> once;
    TrackerX11Watch* x11 = _x11.get();
    if (!x11 && !_wayland && _options.listOpenWindows) {
        once = TrackerX11Watch::open([](const Json&) {}, [](const QString&, const QString&) { return QString(); }, _options.ownPid);
        x11 = once.get();
    }
    if (x11)
        for (const auto& [appId, windowClass] : x11->openApps())
            if (!listedIds.contains(appId.toLower())) {
                listedIds.insert(appId.toLower());
                apps.push_back(Json{{"id", appId.toStdString()}, {"name", nameOf(appId, windowClass).toStdString()}});
            }
    return apps;
}

void LinuxTrackerHost::watchLock()
{
    for (const auto& [path, interface] : {std::pair{QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver")},
                                          std::pair{QStringLiteral("/org/gnome/ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")}})
        _options.sessionBus.connect(QString(), path, interface, QStringLiteral("ActiveChanged"), this,
                                    SLOT(onScreenSaverActive(QDBusMessage)));
    // logind signals from the session's own path, so the "auto" alias is resolved first.
    QDBusMessage call = QDBusMessage::createMethodCall(kTrackerLogind, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("GetSession"));
    call << QStringLiteral("auto");
    auto* watcher = new QDBusPendingCallWatcher(_options.systemBus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        if (!_running || reply.isError())
            return;
        _sessionPath = reply.value().path();
        _options.systemBus.connect(kTrackerLogind, _sessionPath, kTrackerProperties, QStringLiteral("PropertiesChanged"),
                                   this, SLOT(onLogindProperties(QDBusMessage)));
        QDBusMessage get = QDBusMessage::createMethodCall(kTrackerLogind, _sessionPath, kTrackerProperties, QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
        auto* first = new QDBusPendingCallWatcher(_options.systemBus.asyncCall(get, 5000), this);
        connect(first, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
            answered->deleteLater();
            const QDBusPendingReply<QDBusVariant> value = *answered;
            if (_running && !value.isError() && !_locked)
                sendLocked(value.value().variant().toBool());
        });
    });
}

void LinuxTrackerHost::sendLocked(bool locked)
{
    if (_locked == locked)
        return;
    _locked = locked;
    _emit(Json{{"type", "lock"}, {"locked", locked}});
}

void LinuxTrackerHost::sendMicrophone()
{
    // Any other app's recording stream counts: the watch leaves this process's own out.
    const bool active = _options.microphones && !_options.microphones->streams().isEmpty();
    if (_micActive == active)
        return;
    _micActive = active;
    _emit(Json{{"type", "mic"}, {"active", active}});
}

void LinuxTrackerHost::onLogindProperties(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || args[0].toString() != QLatin1String("org.freedesktop.login1.Session"))
        return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(args[1]);
    if (changed.contains(QStringLiteral("LockedHint")))
        sendLocked(trackerUnwrap(changed.value(QStringLiteral("LockedHint"))).toBool());
}

void LinuxTrackerHost::onScreenSaverActive(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (!args.isEmpty() && args[0].typeId() == QMetaType::Bool)
        sendLocked(args[0].toBool());
}

void LinuxTrackerHost::watchMedia()
{
    _options.sessionBus.connect(QString(), kTrackerMprisPath, kTrackerProperties, QStringLiteral("PropertiesChanged"), this,
                                SLOT(onPlayerProperties(QDBusMessage)));
    _options.sessionBus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                                SLOT(onNameOwnerChanged(QDBusMessage)));
    QDBusConnectionInterface* bus = _options.sessionBus.interface();
    if (!bus)
        return;
    const QDBusReply<QStringList> names = bus->registeredServiceNames();
    if (!names.isValid())
        return;
    for (const QString& name : names.value()) {
        if (!name.startsWith(kTrackerMprisPrefix))
            continue;
        const QString owner = bus->serviceOwner(name).value();
        QDBusMessage get = QDBusMessage::createMethodCall(name, kTrackerMprisPath, kTrackerProperties, QStringLiteral("Get"));
        get << kTrackerMprisPlayer << QStringLiteral("PlaybackStatus");
        auto* watcher = new QDBusPendingCallWatcher(_options.sessionBus.asyncCall(get, 5000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, owner](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *done;
            if (_running && !reply.isError() && !_players.contains(owner))
                notePlayer(owner, reply.value().variant().toString());
        });
    }
}

void LinuxTrackerHost::notePlayer(const QString& owner, const QString& status)
{
    if (status.isEmpty())
        _players.remove(owner);
    else
        _players.insert(owner, status == QLatin1String("Playing"));
    bool playing = false;
    for (const bool one : std::as_const(_players))
        playing = playing || one;
    if (_playing == playing)
        return;
    _playing = playing;
    _emit(Json{{"type", "media"}, {"playing", playing}});
}

void LinuxTrackerHost::onPlayerProperties(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || args[0].toString() != kTrackerMprisPlayer)
        return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(args[1]);
    if (changed.contains(QStringLiteral("PlaybackStatus")))
        notePlayer(message.service(), trackerUnwrap(changed.value(QStringLiteral("PlaybackStatus"))).toString());
}

void LinuxTrackerHost::onNameOwnerChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    // A player that left the bus plays nothing.
    if (args.size() == 3 && args[0].toString().startsWith(kTrackerMprisPrefix) && !args[1].toString().isEmpty())
        notePlayer(args[1].toString(), QString());
}

void LinuxTrackerHost::poll()
{
    if (!_running)
        return;
    pollIdle();
    pollAgents();
    pollFolder();
}

void LinuxTrackerHost::pollIdle()
{
    if (_x11) {
        if (const std::optional<qint64> millis = _x11->idleMillis())
            _emit(Json{{"type", "idle"}, {"seconds", double(*millis) / 1000.0}});
        return;
    }
    if (!_wayland)
        return;
    // Mutter's idle monitor, else the freedesktop screen saver; neither answering sends nothing.
    QDBusMessage mutter = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                                         QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                                                         QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                                                         QStringLiteral("GetIdletime"));
    auto* watcher = new QDBusPendingCallWatcher(_options.sessionBus.asyncCall(mutter, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<qulonglong> reply = *done;
        if (!_running)
            return;
        if (!reply.isError()) {
            _emit(Json{{"type", "idle"}, {"seconds", double(reply.value()) / 1000.0}});
            return;
        }
        QDBusMessage saver = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                            QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                            QStringLiteral("org.freedesktop.ScreenSaver"),
                                                            QStringLiteral("GetSessionIdleTime"));
        auto* second = new QDBusPendingCallWatcher(_options.sessionBus.asyncCall(saver, 2000), this);
        connect(second, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
            answered->deleteLater();
            const QDBusPendingReply<uint> seconds = *answered;
            if (_running && !seconds.isError())
                _emit(Json{{"type", "idle"}, {"seconds", double(seconds.value())}});
        });
    });
}

void LinuxTrackerHost::pollAgents()
{
    if (_agentClis.isEmpty())
        return;
    bool running = false;
    const QStringList pids = QDir(_options.procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        pid.toLongLong(&number);
        if (!number)
            continue;
        const QString comm = QString::fromUtf8(trackerHostRead(_options.procRoot + u'/' + pid + QStringLiteral("/comm"), 64)).trimmed();
        if (!comm.isEmpty() && _agentClis.contains(comm)) {
            running = true;
            break;
        }
    }
    if (_agentRunning == running)
        return;
    _agentRunning = running;
    _emit(Json{{"type", "agentProcess"}, {"running", running}});
}

std::optional<QString> LinuxTrackerHost::foregroundFolder(qint64 pid) const
{
    // A terminal's shells are its children on a terminal; the foreground job of the last one
    // is what the user is working in.
    const QString task = _options.procRoot + QStringLiteral("/%1/task/%1/children").arg(pid);
    const QList<QByteArray> children = trackerHostRead(task).simplified().split(' ');
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (child->isEmpty())
            continue;
        const std::optional<tracker_reading::ProcStat> stat =
            tracker_reading::procStatOf(trackerHostRead(_options.procRoot + u'/' + QString::fromLatin1(*child) + QStringLiteral("/stat")));
        if (!stat || stat->foregroundGroup <= 0)
            continue;
        const QString cwd = QFileInfo(_options.procRoot + QStringLiteral("/%1/cwd").arg(stat->foregroundGroup)).symLinkTarget();
        if (!cwd.isEmpty())
            return cwd;
    }
    return std::nullopt;
}

void LinuxTrackerHost::pollFolder()
{
    if (!_x11)
        return;
    const std::optional<qint64> pid = _x11->frontPid();
    const std::optional<QString> folder = pid && *pid != _options.ownPid ? foregroundFolder(*pid) : std::nullopt;
    if (_folder && *_folder == folder)
        return;
    _folder = folder;
    Json signal{{"type", "folder"}};
    if (folder)
        signal["path"] = folder->toStdString();
    _emit(signal);
}

} // namespace tolvik
