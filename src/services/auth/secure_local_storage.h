#pragma once

#include "services/auth/session_store.h"
#include "utils/async/alive_token.h"
#include "utils/async/shared_result.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvik {

class ProtectedDataGate;
class SecureStore;
enum class SecureStoreStatus;

struct StoredCredentials
{
    QString email;
    QString password;
};

// A session write the keychain refused.
class SecureStorageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The hosted client's session and the last password sign-in's credentials in
// the system keychain (through SecureStore; never a plain file: with no
// keychain reachable nothing is kept). A session that cannot be read because
// the keychain is locked is not taken as absent: it is deferred and restored
// once the keychain opens; a session that cannot be deleted at sign-out for
// the same reason is deleted later.
class SecureLocalStorage final : public SessionStore
{
public:
    static constexpr const char* kSessionKey = "supabase_session_v1";
    static constexpr const char* kEmailKey = "brisko_cred_email";
    static constexpr const char* kPasswordKey = "brisko_cred_password";
    static constexpr qint64 kForgetRetryMs = 1000;

    // Hands a recovered session to the hosted client.
    using Restore = std::function<QCoro::Task<void>(QString)>;

    // Null store or gate: the process ones, looked up at each call.
    explicit SecureLocalStorage(SecureStore* store = nullptr, ProtectedDataGate* gate = nullptr);
    ~SecureLocalStorage() override;

    static SecureLocalStorage& instance();

    // The hosted client's storage.
    [[nodiscard]] QCoro::Task<bool> hasAccessToken();
    [[nodiscard]] QCoro::Task<std::optional<QString>> accessToken();
    // Throws SecureStorageError when the keychain refuses the write, and
    // without asking it once it refused a write of this run.
    [[nodiscard]] QCoro::Task<void> persistSession(QString json);
    [[nodiscard]] QCoro::Task<void> removePersistedSession();

    // SessionStore, for the hosted client: a refused write is logged, not thrown.
    [[nodiscard]] QCoro::Task<std::optional<QString>> readSession() override;
    [[nodiscard]] QCoro::Task<void> writeSession(QString json) override;
    [[nodiscard]] QCoro::Task<void> removeSession() override;

    // The sign-in state's credentials. Failures end the call silently; once the
    // keychain refused a write of this run, nothing is written.
    [[nodiscard]] QCoro::Task<void> saveCredentials(QString email, QString password);
    [[nodiscard]] QCoro::Task<std::optional<StoredCredentials>> getCredentials();
    [[nodiscard]] QCoro::Task<void> clearCredentials();
    // True while deferred, with a stored session, or with both credentials
    // non-empty; also true when a keychain exists but refuses (locked, an
    // error). False when there is no keychain at all: nothing can be stored.
    [[nodiscard]] QCoro::Task<bool> hasStoredCredentialsOrSession();

    // Sign-out: drops a deferred session and deletes the stored one, later
    // when the keychain is locked now. Does not wait for that later delete.
    [[nodiscard]] QCoro::Task<void> forgetSession();
    // Restores a session deferred by a locked keychain once it can be read,
    // handing it to `restore` (the sign-in client that is to hold it).
    // Concurrent callers share one recovery (the first caller's restore). False
    // when nothing was deferred or restored, or without a restore.
    [[nodiscard]] QCoro::Task<bool> recoverDeferredSession(Restore restore, qint64 retryDelayMs = 1000);

    // Told once per run that the session could not be kept (no keychain, a
    // write refused or never answered), so the next start asks to sign in.
    // A notice before anyone listens waits for the first listener.
    void setSessionNotKeptListener(std::function<void()> listener);
    bool sessionNotKept() const { return _notKept; }
    // The keychain refused a write of this run (its first-use or unlock
    // prompt cancelled, an error; not a missing keychain, which asks nothing):
    // later writes read as not stored rather than put the prompt up again.
    bool writesRefused() const { return _writesRefused; }

    bool isDeferred() const { return _deferred; }
    bool isForgetPending() const { return _forgetPending; }
    bool isForgetLoopRunning() const { return _forgetLoopRunning; }

private:
    SecureStore& store() const;
    ProtectedDataGate& gate() const;
    void deferSession();
    [[nodiscard]] QCoro::Task<bool> recoverOnceReadable(Restore restore, qint64 retryDelayMs);
    [[nodiscard]] QCoro::Task<void> forgetOnceReadable();
    void noteSessionNotKept();
    void noteWriteRefused(SecureStoreStatus status);

    SecureStore* _store;
    ProtectedDataGate* _gate;
    bool _deferred = false;
    bool _forgetPending = false;
    bool _forgetLoopRunning = false;
    bool _notKept = false;
    bool _writesRefused = false;
    bool _notKeptTold = false;
    std::function<void()> _notKeptListener;
    SharedResult<bool> _recovery;
    AliveToken _alive;
};

// The hosted client's session store for start-up: forwards to `storage`, which outlives it.
std::unique_ptr<SessionStore> makeKeychainSessionStore(SecureLocalStorage& storage);

} // namespace tolvik
