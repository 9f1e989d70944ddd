#include "services/auth/secure_local_storage.h"

#include "platform/secure_store.h"
#include "services/auth/protected_data_gate.h"
#include "utils/async/spawn.h"

#include <QLoggingCategory>

namespace tolvik {

// Named, not anonymous: logging stays out of the coroutine frames.
namespace secure_local_storage_detail {

Q_LOGGING_CATEGORY(lcAuthStorage, "tolvik.auth.storage")

void authStorageLog(const QString& line)
{
    qCDebug(lcAuthStorage).noquote() << line;
}

} // namespace secure_local_storage_detail

using secure_local_storage_detail::authStorageLog;

SecureLocalStorage::SecureLocalStorage(SecureStore* store, ProtectedDataGate* gate) : _store(store), _gate(gate) {}

SecureLocalStorage::~SecureLocalStorage()
{
    _alive.invalidate();
}

SecureLocalStorage& SecureLocalStorage::instance()
{
    static SecureLocalStorage process;
    return process;
}

SecureStore& SecureLocalStorage::store() const
{
    return _store ? *_store : SecureStore::instance();
}

ProtectedDataGate& SecureLocalStorage::gate() const
{
    return _gate ? *_gate : ProtectedDataGate::instance();
}

void SecureLocalStorage::deferSession()
{
    if (_deferred)
        return;
    _deferred = true;
    authStorageLog(QStringLiteral("[auth] keychain locked at startup (errSecInteractionNotAllowed); session restore "
                                  "deferred until the keychain can be read"));
}

QCoro::Task<bool> SecureLocalStorage::hasAccessToken()
{
    const AliveGuard alive = _alive.guard();
    const SecureStoreRead read = co_await store().read(QString::fromLatin1(kSessionKey));
    if (!alive)
        co_return false;
    if (read.status == SecureStoreStatus::Locked) {
        deferSession();
        co_return false;
    }
    co_return read.ok();
}

QCoro::Task<std::optional<QString>> SecureLocalStorage::accessToken()
{
    const AliveGuard alive = _alive.guard();
    const SecureStoreRead read = co_await store().read(QString::fromLatin1(kSessionKey));
    if (!alive)
        co_return std::nullopt;
    if (read.status == SecureStoreStatus::Locked) {
        deferSession();
        co_return std::nullopt;
    }
    if (!read.ok())
        co_return std::nullopt;
    co_return read.secret;
}

QCoro::Task<void> SecureLocalStorage::persistSession(QString json)
{
    // A newer session: a pending sign-out delete must not remove it.
    _forgetPending = false;
    // The user who cancelled the keychain's prompt is not asked again this run.
    if (_writesRefused)
        throw SecureStorageError("the keychain refused an earlier write of this run");
    const AliveGuard alive = _alive.guard();
    const SecureStoreStatus status = co_await store().write(QString::fromLatin1(kSessionKey), json);
    if (status != SecureStoreStatus::Ok) {
        if (alive)
            noteWriteRefused(status);
        throw SecureStorageError("the keychain did not keep the session");
    }
}

QCoro::Task<void> SecureLocalStorage::removePersistedSession()
{
    // The deferred session is still wanted; only a sign-out forgets it.
    if (_deferred)
        co_return;
    co_await store().remove(QString::fromLatin1(kSessionKey));
}

QCoro::Task<std::optional<QString>> SecureLocalStorage::readSession()
{
    co_return co_await accessToken();
}

QCoro::Task<void> SecureLocalStorage::writeSession(QString json)
{
    try {
        co_await persistSession(std::move(json));
    } catch (const SecureStorageError& error) {
        // The session lives on in memory for this run.
        authStorageLog(QStringLiteral("[auth] session not stored: ") + QString::fromUtf8(error.what()));
        noteSessionNotKept();
    }
}

void SecureLocalStorage::setSessionNotKeptListener(std::function<void()> listener)
{
    _notKeptListener = std::move(listener);
    if (_notKept && !_notKeptTold && _notKeptListener) {
        _notKeptTold = true;
        _notKeptListener();
    }
}

void SecureLocalStorage::noteSessionNotKept()
{
    _notKept = true;
    if (_notKeptTold || !_notKeptListener)
        return;
    _notKeptTold = true;
    _notKeptListener();
}

QCoro::Task<void> SecureLocalStorage::removeSession()
{
    co_await removePersistedSession();
}

QCoro::Task<void> SecureLocalStorage::saveCredentials(QString email, QString password)
{
    if (_writesRefused)
        co_return;
    SecureStore& keychain = store();
    const AliveGuard alive = _alive.guard();
    const SecureStoreStatus emailStatus = co_await keychain.write(QString::fromLatin1(kEmailKey), email);
    if (!alive)
        co_return;
    if (emailStatus != SecureStoreStatus::Ok) {
        noteWriteRefused(emailStatus);
        co_return;
    }
    const SecureStoreStatus passwordStatus = co_await keychain.write(QString::fromLatin1(kPasswordKey), password);
    if (alive && passwordStatus != SecureStoreStatus::Ok)
        noteWriteRefused(passwordStatus);
}

void SecureLocalStorage::noteWriteRefused(SecureStoreStatus status)
{
    // No keychain asks nothing; one that starts later may still keep the next write.
    if (status != SecureStoreStatus::Unavailable)
        _writesRefused = true;
}

QCoro::Task<std::optional<StoredCredentials>> SecureLocalStorage::getCredentials()
{
    SecureStore& keychain = store();
    const SecureStoreRead email = co_await keychain.read(QString::fromLatin1(kEmailKey));
    if (!email.ok())
        co_return std::nullopt;
    const SecureStoreRead password = co_await keychain.read(QString::fromLatin1(kPasswordKey));
    if (!password.ok())
        co_return std::nullopt;
    co_return StoredCredentials{email.secret, password.secret};
}

QCoro::Task<void> SecureLocalStorage::clearCredentials()
{
    SecureStore& keychain = store();
    if (co_await keychain.remove(QString::fromLatin1(kEmailKey)) != SecureStoreStatus::Ok)
        co_return;
    co_await keychain.remove(QString::fromLatin1(kPasswordKey));
}

QCoro::Task<bool> SecureLocalStorage::hasStoredCredentialsOrSession()
{
    if (_deferred)
        co_return true;
    SecureStore& keychain = store();
    // No keychain at all keeps nothing, so nothing can be waiting in it; a
    // keychain that refuses (locked, an error) may still hold the session.
    const SecureStoreRead session = co_await keychain.read(QString::fromLatin1(kSessionKey));
    if (session.ok() || session.status == SecureStoreStatus::Unavailable)
        co_return session.ok();
    if (session.status != SecureStoreStatus::NotFound)
        co_return true;
    const SecureStoreRead email = co_await keychain.read(QString::fromLatin1(kEmailKey));
    if (email.status == SecureStoreStatus::Unavailable)
        co_return false;
    if (email.status != SecureStoreStatus::Ok && email.status != SecureStoreStatus::NotFound)
        co_return true;
    const SecureStoreRead password = co_await keychain.read(QString::fromLatin1(kPasswordKey));
    if (password.status == SecureStoreStatus::Unavailable)
        co_return false;
    if (password.status != SecureStoreStatus::Ok && password.status != SecureStoreStatus::NotFound)
        co_return true;
    co_return email.ok() && password.ok() && !email.secret.isEmpty() && !password.secret.isEmpty();
}

QCoro::Task<void> SecureLocalStorage::forgetSession()
{
    // The leaving user's deferred session is never brought back.
    _deferred = false;
    _forgetPending = true;
    const AliveGuard alive = _alive.guard();
    const SecureStoreStatus status = co_await store().remove(QString::fromLatin1(kSessionKey));
    if (!alive)
        co_return;
    if (status == SecureStoreStatus::Ok) {
        _forgetPending = false;
        co_return;
    }
    if (status != SecureStoreStatus::Locked) {
        _forgetPending = false;
        authStorageLog(QStringLiteral("[auth] stored session not deleted on sign-out: keychain status %1")
                           .arg(static_cast<int>(status)));
        co_return;
    }
    if (!_forgetLoopRunning) {
        _forgetLoopRunning = true;
        spawn(forgetOnceReadable(), "delete the signed-out session once the keychain opens");
    }
}

QCoro::Task<void> SecureLocalStorage::forgetOnceReadable()
{
    const AliveGuard alive = _alive.guard();
    while (alive && _forgetPending) {
        co_await gate().untilAvailable();
        if (!alive)
            co_return;
        if (!_forgetPending)
            break;
        const SecureStoreStatus status = co_await store().remove(QString::fromLatin1(kSessionKey));
        if (!alive)
            co_return;
        if (status == SecureStoreStatus::Ok) {
            _forgetPending = false;
            authStorageLog(QStringLiteral("[auth] deleted the session signed out while locked"));
            break;
        }
        if (status == SecureStoreStatus::Locked) {
            co_await schedulerDelay(kForgetRetryMs);
            if (!alive)
                co_return;
            continue;
        }
        _forgetPending = false;
        authStorageLog(QStringLiteral("[auth] stored session not deleted on sign-out: keychain status %1")
                           .arg(static_cast<int>(status)));
        break;
    }
    _forgetLoopRunning = false;
}

namespace secure_local_storage_detail {

[[nodiscard]] QCoro::Task<bool> nothingDeferred()
{
    co_return false;
}

} // namespace secure_local_storage_detail

// Not a coroutine: the shared flight starts (or is joined) right here.
QCoro::Task<bool> SecureLocalStorage::recoverDeferredSession(Restore restore, qint64 retryDelayMs)
{
    if (!_deferred || !restore)
        return secure_local_storage_detail::nothingDeferred();
    return _recovery.run([this, restore = std::move(restore), retryDelayMs]() {
        return recoverOnceReadable(restore, retryDelayMs);
    });
}

QCoro::Task<bool> SecureLocalStorage::recoverOnceReadable(Restore restore, qint64 retryDelayMs)
{
    const AliveGuard alive = _alive.guard();
    for (;;) {
        co_await gate().untilAvailable();
        if (!alive || !_deferred)
            co_return false;
        const SecureStoreRead read = co_await store().read(QString::fromLatin1(kSessionKey));
        if (!alive)
            co_return false;
        if (read.status == SecureStoreStatus::Locked) {
            co_await schedulerDelay(retryDelayMs);
            continue;
        }
        if (read.status != SecureStoreStatus::Ok && read.status != SecureStoreStatus::NotFound) {
            authStorageLog(QStringLiteral("[auth] deferred session unreadable: ") + read.error);
            _deferred = false;
            co_return false;
        }
        if (!_deferred)
            co_return false;
        _deferred = false;
        if (!read.ok() || read.secret.isEmpty())
            co_return false;
        try {
            co_await restore(read.secret);
        } catch (const std::exception& error) {
            authStorageLog(QStringLiteral("[auth] deferred session did not restore: ") + QString::fromUtf8(error.what()));
            co_return false;
        }
        authStorageLog(QStringLiteral("[auth] restored the session deferred by a locked keychain"));
        co_return true;
    }
}

namespace secure_local_storage_detail {

class KeychainSessionStore final : public SessionStore
{
public:
    explicit KeychainSessionStore(SecureLocalStorage& storage) : _storage(storage) {}
    QCoro::Task<std::optional<QString>> readSession() override { return _storage.readSession(); }
    QCoro::Task<void> writeSession(QString json) override { return _storage.writeSession(std::move(json)); }
    QCoro::Task<void> removeSession() override { return _storage.removeSession(); }

private:
    SecureLocalStorage& _storage;
};

} // namespace secure_local_storage_detail

std::unique_ptr<SessionStore> makeKeychainSessionStore(SecureLocalStorage& storage)
{
    return std::make_unique<secure_local_storage_detail::KeychainSessionStore>(storage);
}

} // namespace tolvik
