#include "restartable_backend.h"

#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolvik::devbackend {

namespace {

// The first port the system hands out itself (to a bind to port 0, to outgoing connections).
int restartableEphemeralLow()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!range.open(QIODevice::ReadOnly))
        return 32768;
    bool ok = false;
    const int low = range.readAll().simplified().split(' ').value(0).toInt(&ok);
    return ok ? low : 32768;
}

// A free port below the system's own range, so a bind to port 0 elsewhere (another program's
// stand-in or media server, run beside this one) is never handed it while this one is stopped and
// holds it only weakly; 0 when none is found. Free: nothing bound to it, not even a closing
// connection (the bind below takes no SO_REUSEADDR).
quint16 restartablePickPort()
{
    constexpr int kFloor = 20000;
    const int ceiling = restartableEphemeralLow();
    if (ceiling - kFloor < 1000)
        return 0;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const quint16 port = quint16(kFloor + QRandomGenerator::global()->bounded(ceiling - kFloor));
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return 0;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free)
            return port;
    }
    return 0;
}

} // namespace

int holdStoppedServerPort(quint16 port, bool serverMayStart)
{
    // Without SO_REUSEADDR first: then no one else can bind the port at all. The server's closed
    // connections may still wait on it, in which case the weaker hold is the best there is.
    for (const int reuse : {0, 1}) {
        if (serverMayStart && reuse == 0)
            continue;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return -1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);
    }
    return -1;
}

RestartableBackend::RestartableBackend(DevBackendSettings settings) : _settings(std::move(settings)) {}

RestartableBackend::~RestartableBackend()
{
    _backend.reset();
    releaseHeldPort();
}

bool RestartableBackend::start(QString* error)
{
    if (_backend)
        return true;
    // The first start picks its port itself, where a stopped stand-in's port is safe to hold.
    for (int attempt = 0; _settings.port == 0 && attempt < 8; ++attempt) {
        _settings.port = restartablePickPort();
        if (_settings.port == 0)
            break;
        _backend = std::make_unique<DevBackend>(_settings);
        if (_backend->start(nullptr))
            break;
        _backend.reset();
        _settings.port = 0;
    }
    if (!_backend) {
        _backend = std::make_unique<DevBackend>(_settings);
        if (!_backend->start(error)) {
            _backend.reset();
            return false;
        }
    }
    _settings.port = _backend->port();
    if (_onStarted)
        _onStarted(*_backend);
    return true;
}

void RestartableBackend::stop()
{
    _backend.reset();
    if (_heldPort < 0 && _settings.port != 0)
        _heldPort = holdStoppedServerPort(_settings.port);
}

void RestartableBackend::releaseHeldPort()
{
    if (_heldPort >= 0)
        ::close(_heldPort);
    _heldPort = -1;
}

bool RestartableBackend::startAgain(QString* error)
{
    if (_backend)
        return true;
    releaseHeldPort();
    // The port was the system's pick, so while it was free another process's outgoing
    // connection may have taken it; those are short, so try again a while.
    QString why;
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (start(&why))
            return true;
        QThread::msleep(50);
    }
    if (error)
        *error = why;
    return false;
}

} // namespace tolvik::devbackend
