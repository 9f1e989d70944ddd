#pragma once

#include "dev_backend.h"

#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace tolvik::test {

// An account made directly in the stand-in, already signed in.
struct DevBackendAccount
{
    QString userId;
    QString email;
    QString password;
    QString accessToken;
};

// Starts the stand-in backend in-process on a free loopback port, with its
// database in a temporary folder. Any test program can use it.
class DevBackendFixture
{
public:
    // Settings for tests: port 0, a temporary database, cheap password hashing.
    static devbackend::DevBackendSettings testSettings();

    DevBackendFixture();
    explicit DevBackendFixture(devbackend::DevBackendSettings settings);
    ~DevBackendFixture();

    devbackend::DevBackend& backend() { return *_backend; }
    devbackend::DevBackend* operator->() { return _backend.get(); }
    // Also while stopped: where it will be again.
    QUrl baseUrl() const
    {
        return _backend ? _backend->baseUrl()
                        : QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_settings.port));
    }
    QUrl gatewayUrl() const { return _backend->gatewayUrl(); }
    QString anonKey() const { return _settings.anonKey; }

    // The backend going away and coming back on the same port with the same
    // data, as a restarted server does. backend() is invalid while stopped.
    void stop();
    void startAgain();
    bool isRunning() const { return _backend != nullptr; }

    DevBackendAccount createAccount(const QString& email, const QString& displayName = {},
                                    const QString& password = QStringLiteral("correct-horse-battery"));

private:
    void releaseHeldPort();

    QTemporaryDir _dir;
    std::unique_ptr<devbackend::DevBackend> _backend;
    devbackend::DevBackendSettings _settings;
    int _heldPort = -1;
};

} // namespace tolvik::test
