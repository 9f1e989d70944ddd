#pragma once

#include "platform/secure_store.h"

#include <QtGlobal>

namespace tolvik {

// SecureStore over QtKeychain (Secret Service on Linux). Every job has a
// time-out, so a session without a keychain answers Unavailable instead of
// hanging; after such an answer the store says Unavailable at once for a while
// rather than waiting on a dead service for every call. A keychain that is on
// the bus but refuses because it is locked, or does not answer in time (its
// unlock prompt is up), answers Locked. A write waits for a prompt (a new
// keyring's password) up to promptWaitMs more.
class KeychainSecureStore final : public SecureStore
{
public:
    static constexpr qint64 kDefaultJobTimeoutMs = 5000;
    static constexpr qint64 kUnavailableRetryMs = 60000;
    static constexpr qint64 kDefaultPromptWaitMs = 120000;

    explicit KeychainSecureStore(QString service = QStringLiteral("tolvik"),
                                 qint64 jobTimeoutMs = kDefaultJobTimeoutMs,
                                 qint64 promptWaitMs = kDefaultPromptWaitMs);

    [[nodiscard]] QCoro::Task<SecureStoreRead> read(QString key) override;
    [[nodiscard]] QCoro::Task<SecureStoreStatus> write(QString key, QString secret) override;
    [[nodiscard]] QCoro::Task<SecureStoreStatus> remove(QString key) override;

private:
    bool knownUnavailable() const;
    void noteUnavailable();

    QString _service;
    qint64 _jobTimeoutMs;
    qint64 _promptWaitMs;
    qint64 _unavailableSinceMicros = -1;
};

} // namespace tolvik
