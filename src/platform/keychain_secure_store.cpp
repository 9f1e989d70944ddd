#include "platform/keychain_secure_store.h"

#include "utils/time/clock.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QPointer>

#include <chrono>

namespace tolvik {

// Named, not anonymous: these types live in the coroutine frames of the store.
namespace keychain_store_detail {

Q_LOGGING_CATEGORY(lcSecureStore, "tolvik.platform.secure_store")

struct KeychainJobOutcome
{
    bool timedOut = false;
    // The keychain service is on the bus but the job has not ended: a prompt
    // (unlock, or the first keyring's password) is waiting for the user.
    bool serviceAnswers = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
};

// QtKeychain reports a missing Secret Service as a generic error; ask the
// session bus directly whether any keychain service could answer.
bool keychainServiceOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    static const QStringList names{QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                                   QStringLiteral("org.kde.kwalletd5")};
    for (const QString& name : names) {
        if (bus.interface()->isServiceRegistered(name))
            return true;
    }
    const QDBusMessage listActivatable = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    const QDBusMessage reply = bus.call(listActivatable, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QStringList activatable = reply.arguments().constFirst().toStringList();
    for (const QString& name : names) {
        if (activatable.contains(name))
            return true;
    }
    return false;
}

// Without a session bus no keychain can answer; checked before any job so such
// sessions never wait.
bool sessionBusMissing()
{
    return !QDBusConnection::sessionBus().isConnected();
}

// Runs one job to its end or to the time-out. When the keychain service is on
// the bus at the time-out, the job is most likely showing a prompt: it is given
// promptWaitMs more (0: none). A job that outlives its wait deletes itself when
// it finally finishes.
[[nodiscard]] QCoro::Task<KeychainJobOutcome> runKeychainJob(QKeychain::Job* job, qint64 timeoutMs, qint64 promptWaitMs)
{
    job->setAutoDelete(false);
    // Never the plain-file fallback: a secret that cannot go to a keychain is dropped.
    job->setInsecureFallback(false);
    QPointer<QKeychain::Job> guard(job);
    // The wait connects at once (tasks start eagerly), so a finish during start() is not lost.
    auto waiting = qCoro(job, &QKeychain::Job::finished, std::chrono::milliseconds(timeoutMs));
    job->start();
    auto finished = co_await std::move(waiting);
    KeychainJobOutcome outcome;
    if (!finished && guard) {
        outcome.serviceAnswers = keychainServiceOnBus();
        if (outcome.serviceAnswers && promptWaitMs > 0) {
            auto prompt = qCoro(guard.data(), &QKeychain::Job::finished, std::chrono::milliseconds(promptWaitMs));
            finished = co_await std::move(prompt);
        }
    }
    if (!finished) {
        outcome.timedOut = true;
        if (guard)
            QObject::connect(guard.data(), &QKeychain::Job::finished, guard.data(), &QObject::deleteLater);
        co_return outcome;
    }
    if (guard) {
        outcome.error = guard->error();
        outcome.errorString = guard->errorString();
    }
    co_return outcome;
}

bool keychainUnreachable(const KeychainJobOutcome& outcome)
{
    if (outcome.timedOut)
        return !outcome.serviceAnswers;
    switch (outcome.error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return true;
    case QKeychain::OtherError:
        return !keychainServiceOnBus();
    default:
        return false;
    }
}

SecureStoreStatus keychainStatus(const KeychainJobOutcome& outcome)
{
    if (keychainUnreachable(outcome))
        return SecureStoreStatus::Unavailable;
    // A keychain that is there but did not answer in time waits on its user.
    if (outcome.timedOut)
        return SecureStoreStatus::Locked;
    switch (outcome.error) {
    case QKeychain::NoError:
        return SecureStoreStatus::Ok;
    case QKeychain::EntryNotFound:
        return SecureStoreStatus::NotFound;
    // The Secret Service answers a locked collection with "is locked".
    case QKeychain::AccessDenied:
        return SecureStoreStatus::Locked;
    default:
        return SecureStoreStatus::Failed;
    }
}

SecureStore* secureStoreOverride = nullptr;

// Not inside a coroutine: the logging macros use types with internal linkage.
void logKeychainUnavailable(const QString& why)
{
    qCInfo(lcSecureStore) << "keychain unavailable:" << why;
}

} // namespace keychain_store_detail

using keychain_store_detail::KeychainJobOutcome;
using keychain_store_detail::keychainStatus;
using keychain_store_detail::logKeychainUnavailable;
using keychain_store_detail::runKeychainJob;
using keychain_store_detail::sessionBusMissing;

SecureStore& SecureStore::instance()
{
    if (keychain_store_detail::secureStoreOverride)
        return *keychain_store_detail::secureStoreOverride;
    static KeychainSecureStore process;
    return process;
}

void SecureStore::setInstanceForTesting(SecureStore* store)
{
    keychain_store_detail::secureStoreOverride = store;
}

KeychainSecureStore::KeychainSecureStore(QString service, qint64 jobTimeoutMs, qint64 promptWaitMs)
    : _service(std::move(service))
    , _jobTimeoutMs(jobTimeoutMs)
    , _promptWaitMs(promptWaitMs)
{
}

bool KeychainSecureStore::knownUnavailable() const
{
    if (sessionBusMissing())
        return true;
    if (_unavailableSinceMicros < 0)
        return false;
    const qint64 elapsedMs = (Clock::instance().monotonicMicros() - _unavailableSinceMicros) / 1000;
    return elapsedMs < kUnavailableRetryMs;
}

void KeychainSecureStore::noteUnavailable()
{
    _unavailableSinceMicros = Clock::instance().monotonicMicros();
}

QCoro::Task<SecureStoreRead> KeychainSecureStore::read(QString key)
{
    if (knownUnavailable())
        co_return SecureStoreRead{SecureStoreStatus::Unavailable, {}, QStringLiteral("no keychain")};
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    QPointer<QKeychain::ReadPasswordJob> guard(job);
    const KeychainJobOutcome outcome = co_await runKeychainJob(job, _jobTimeoutMs, 0);
    SecureStoreRead result;
    result.status = keychainStatus(outcome);
    result.error = !outcome.timedOut      ? outcome.errorString
                   : outcome.serviceAnswers ? QStringLiteral("keychain waits for its user")
                                            : QStringLiteral("keychain did not answer");
    if (result.status == SecureStoreStatus::Ok && guard)
        result.secret = guard->textData();
    if (result.status == SecureStoreStatus::Unavailable) {
        noteUnavailable();
        logKeychainUnavailable(result.error);
    }
    if (!outcome.timedOut && guard)
        guard->deleteLater();
    co_return result;
}

QCoro::Task<SecureStoreStatus> KeychainSecureStore::write(QString key, QString secret)
{
    if (knownUnavailable())
        co_return SecureStoreStatus::Unavailable;
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(secret);
    QPointer<QKeychain::Job> guard(job);
    const KeychainJobOutcome outcome = co_await runKeychainJob(job, _jobTimeoutMs, _promptWaitMs);
    const SecureStoreStatus status = keychainStatus(outcome);
    if (status == SecureStoreStatus::Unavailable)
        noteUnavailable();
    if (!outcome.timedOut && guard)
        guard->deleteLater();
    co_return status;
}

QCoro::Task<SecureStoreStatus> KeychainSecureStore::remove(QString key)
{
    if (knownUnavailable())
        co_return SecureStoreStatus::Unavailable;
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    QPointer<QKeychain::Job> guard(job);
    const KeychainJobOutcome outcome = co_await runKeychainJob(job, _jobTimeoutMs, 0);
    SecureStoreStatus status = keychainStatus(outcome);
    if (status == SecureStoreStatus::NotFound)
        status = SecureStoreStatus::Ok;
    if (status == SecureStoreStatus::Unavailable)
        noteUnavailable();
    if (!outcome.timedOut && guard)
        guard->deleteLater();
    co_return status;
}

} // namespace tolvik
