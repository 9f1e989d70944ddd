#include "devbackend_fixture.h"

#include <nlohmann/json.hpp>

#include <QThread>

#include <stdexcept>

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

void DevBackendFixture::stop()
{
    _backend.reset();
}

void DevBackendFixture::startAgain()
{
    if (_backend)
        return;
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

DevBackendFixture::~DevBackendFixture() = default;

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
