#pragma once

#include "platform/secure_store.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tolvik::test {

// An in-memory SecureStore. Switch it to unavailable to play a session without
// a keychain: then nothing is read or kept, as with the real store. Lock it to
// play a keychain that refuses access until it is unlocked; failKey makes one
// key answer Failed. Without a keyring yet, every write puts up the keyring's
// first-use prompt, answered as set: a cancel refuses the write and leaves no
// keyring (the next write asks again), an accept creates it.
// Installs itself as the process store while alive.
class FakeSecureStore final : public SecureStore
{
public:
    FakeSecureStore();
    ~FakeSecureStore() override;

    QCoro::Task<SecureStoreRead> read(QString key) override;
    QCoro::Task<SecureStoreStatus> write(QString key, QString secret) override;
    QCoro::Task<SecureStoreStatus> remove(QString key) override;

    enum class PromptAnswer { accept, cancel };
    void setNoKeyringYet(PromptAnswer answer)
    {
        _noKeyring = true;
        _promptAnswer = answer;
    }
    int promptCount() const { return _prompts; }

    void setUnavailable(bool unavailable) { _unavailable = unavailable; }
    void setLocked(bool locked) { _locked = locked; }
    bool isLocked() const { return _locked; }
    void failKey(const QString& key) { _failing = key; }
    const QHash<QString, QString>& contents() const { return _secrets; }
    void put(const QString& key, const QString& secret) { _secrets.insert(key, secret); }
    int callCount() const { return _calls; }
    // Reads of `key` that reached the store (also refused ones).
    int readCount(const QString& key) const { return _reads.value(key); }

private:
    std::optional<SecureStoreStatus> refusal(const QString& key) const;

    QHash<QString, QString> _secrets;
    QHash<QString, int> _reads;
    QString _failing;
    bool _unavailable = false;
    bool _locked = false;
    bool _noKeyring = false;
    PromptAnswer _promptAnswer = PromptAnswer::accept;
    int _prompts = 0;
    int _calls = 0;
};

} // namespace tolvik::test
