#include "support/fake_secure_store.h"

namespace tolvik::test {

FakeSecureStore::FakeSecureStore()
{
    SecureStore::setInstanceForTesting(this);
}

FakeSecureStore::~FakeSecureStore()
{
    SecureStore::setInstanceForTesting(nullptr);
}

QCoro::Task<SecureStoreRead> FakeSecureStore::read(QString key)
{
    ++_calls;
    if (_unavailable)
        co_return SecureStoreRead{SecureStoreStatus::Unavailable, {}, QStringLiteral("no keychain")};
    const auto it = _secrets.constFind(key);
    if (it == _secrets.constEnd())
        co_return SecureStoreRead{SecureStoreStatus::NotFound, {}, {}};
    co_return SecureStoreRead{SecureStoreStatus::Ok, it.value(), {}};
}

QCoro::Task<SecureStoreStatus> FakeSecureStore::write(QString key, QString secret)
{
    ++_calls;
    if (_unavailable)
        co_return SecureStoreStatus::Unavailable;
    _secrets.insert(key, secret);
    co_return SecureStoreStatus::Ok;
}

QCoro::Task<SecureStoreStatus> FakeSecureStore::remove(QString key)
{
    ++_calls;
    if (_unavailable)
        co_return SecureStoreStatus::Unavailable;
    _secrets.remove(key);
    co_return SecureStoreStatus::Ok;
}

} // namespace tolvik::test
