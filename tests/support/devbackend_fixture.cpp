#include "devbackend_fixture.h"

#include <nlohmann/json.hpp>

#include <QThread>

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolvik::test {

devbackend::DevBackendSettings DevBackendFixture::testSettings()
{
    devbackend::DevBackendSettings settings;
    settings.port = 0;
    settings.passwordIterations = 1000;
    return settings;
}

DevBackendFixture::DevBackendFixture() : DevBackendFixture(testSettings()) {}

DevBackendFixture::DevBackendFixture(devbackend::DevBackendSettings settings)
{
    if (settings.dataPath.isEmpty())
        settings.dataPath = _dir.filePath(QStringLiteral("devbackend.db"));
    _settings = settings;
    _backend = std::make_unique<devbackend::DevBackend>(std::move(settings));
    QString error;
    if (!_backend->start(&error))
        throw std::runtime_error("the stand-in backend did not start: " + error.toStdString());
    _settings.port = _backend->port();
}

namespace {

// A socket bound to the port but not listening: connections to it are refused, as to a stopped
// server, and no other stand-in of a parallel test program is handed the port meanwhile (one that
// answered in its place would turn "out of reach" into refusals).
int holdStoppedPort(quint16 port)
{
    // Without SO_REUSEADDR first: then no one else can bind the port at all. The server's closed
    // connections may still wait on it, in which case the weaker hold is the best there is.
    for (const int reuse : {0, 1}) {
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

} // namespace

void DevBackendFixture::stop()
{
    _backend.reset();
    if (_heldPort < 0)
        _heldPort = holdStoppedPort(static_cast<quint16>(_settings.port));
}

void DevBackendFixture::releaseHeldPort()
{
    if (_heldPort >= 0)
        ::close(_heldPort);
    _heldPort = -1;
}

void DevBackendFixture::startAgain()
{
    if (_backend)
        return;
    releaseHeldPort();
    // The port was the system's pick, so while it was free another process's
    // outgoing connection may have taken it; those are short, so try again a while.
    QString error;
    for (int attempt = 0; attempt < 40; ++attempt) {
        _backend = std::make_unique<devbackend::DevBackend>(_settings);
        if (_backend->start(&error))
            return;
        _backend.reset();
        QThread::msleep(50);
    }
    throw std::runtime_error("the stand-in backend did not start again: " + error.toStdString());
}

DevBackendFixture::~DevBackendFixture()
{
    releaseHeldPort();
}

DevBackendAccount DevBackendFixture::createAccount(const QString& email, const QString& displayName, const QString& password)
{
    devbackend::Json metadata = devbackend::Json::object();
    if (!displayName.isEmpty())
        metadata["display_name"] = displayName.toStdString();
    DevBackendAccount account;
    account.email = email;
    account.password = password;
    account.userId = _backend->createUser(email, password, metadata);
    account.accessToken = _backend->signIn(account.userId);
    return account;
}

} // namespace tolvik::test
