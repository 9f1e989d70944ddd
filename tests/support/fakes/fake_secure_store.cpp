#include "support/fakes/fake_secure_store.h"

namespace tolvik::test {

FakeSecureStore::FakeSecureStore()
{
    SecureStore::setInstanceForTesting(this);
}

FakeSecureStore::~FakeSecureStore()
{
    SecureStore::setInstanceForTesting(nullptr);
}

std::optional<SecureStoreStatus> FakeSecureStore::refusal(const QString& key) const
{
    if (_unavailable)
        return SecureStoreStatus::Unavailable;
    if (_locked)
        return SecureStoreStatus::Locked;
    if (!_failing.isEmpty() && key == _failing)
        return SecureStoreStatus::Failed;
    return std::nullopt;
}

QCoro::Task<SecureStoreRead> FakeSecureStore::read(QString key)
{
    ++_calls;
    ++_reads[key];
    if (const auto refused = refusal(key)) {
        const QString why = *refused == SecureStoreStatus::Unavailable ? QStringLiteral("no keychain")
                            : *refused == SecureStoreStatus::Locked     ? QStringLiteral("keychain locked")
                                                                        : QStringLiteral("keychain error");
        co_return SecureStoreRead{*refused, {}, why};
    }
    const auto it = _secrets.constFind(key);
    if (it == _secrets.constEnd())
        co_return SecureStoreRead{SecureStoreStatus::NotFound, {}, {}};
    co_return SecureStoreRead{SecureStoreStatus::Ok, it.value(), {}};
}

QCoro::Task<SecureStoreStatus> FakeSecureStore::write(QString key, QString secret)
{
    ++_calls;
    if (const auto refused = refusal(key))
        co_return *refused;
    if (_noKeyring) {
        ++_prompts;
        if (_promptAnswer == PromptAnswer::cancel)
            co_return SecureStoreStatus::Failed;
        _noKeyring = false;
    }
    _secrets.insert(key, secret);
    co_return SecureStoreStatus::Ok;
}

QCoro::Task<SecureStoreStatus> FakeSecureStore::remove(QString key)
{
    ++_calls;
    if (const auto refused = refusal(key))
        co_return *refused;
    _secrets.remove(key);
    co_return SecureStoreStatus::Ok;
}

} // namespace tolvik::test
