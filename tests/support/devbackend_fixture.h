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
    QUrl baseUrl() const { return _backend->baseUrl(); }
    QUrl gatewayUrl() const { return _backend->gatewayUrl(); }
    QString anonKey() const { return _backend->settings().anonKey; }

    DevBackendAccount createAccount(const QString& email, const QString& displayName = {},
                                    const QString& password = QStringLiteral("correct-horse-battery"));

private:
    QTemporaryDir _dir;
    std::unique_ptr<devbackend::DevBackend> _backend;
};

} // namespace tolvik::test
