#pragma once

#include "platform/secure_store.h"

#include <QHash>
#include <QString>

namespace tolvik::test {

// An in-memory SecureStore. Switch it to unavailable to play a session without
// a keychain: then nothing is read or kept, as with the real store.
// Installs itself as the process store while alive.
class FakeSecureStore final : public SecureStore
{
public:
    FakeSecureStore();
    ~FakeSecureStore() override;

    QCoro::Task<SecureStoreRead> read(QString key) override;
    QCoro::Task<SecureStoreStatus> write(QString key, QString secret) override;
    QCoro::Task<SecureStoreStatus> remove(QString key) override;

    void setUnavailable(bool unavailable) { _unavailable = unavailable; }
    const QHash<QString, QString>& contents() const { return _secrets; }
    int callCount() const { return _calls; }

private:
    QHash<QString, QString> _secrets;
    bool _unavailable = false;
    int _calls = 0;
};

} // namespace tolvik::test
