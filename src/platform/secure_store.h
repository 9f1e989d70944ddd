#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace tolvik {

enum class SecureStoreStatus {
    Ok,
    NotFound,    // read: nothing stored under the key
    Unavailable, // no keychain answers on this session: nothing was read or stored
    Failed,      // the keychain answered with an error (access denied, ...)
    Locked,      // the keychain is there but locked: try again once it opens
};

struct SecureStoreRead
{
    SecureStoreStatus status = SecureStoreStatus::Failed;
    QString secret; // only with Ok
    QString error;  // the keychain's text, for logs

    bool ok() const { return status == SecureStoreStatus::Ok; }
};

// Secrets by key (tokens, not user content). Never falls back to a plain file:
// when no keychain is reachable, secrets are simply not kept.
class SecureStore
{
public:
    virtual ~SecureStore() = default;

    [[nodiscard]] virtual QCoro::Task<SecureStoreRead> read(QString key) = 0;
    [[nodiscard]] virtual QCoro::Task<SecureStoreStatus> write(QString key, QString secret) = 0;
    // Removing a key that holds nothing is Ok.
    [[nodiscard]] virtual QCoro::Task<SecureStoreStatus> remove(QString key) = 0;

    // The process store: the system keychain unless a test installed another.
    static SecureStore& instance();
    static void setInstanceForTesting(SecureStore* store);
};

} // namespace tolvik
