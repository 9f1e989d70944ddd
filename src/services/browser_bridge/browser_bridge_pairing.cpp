#include "services/browser_bridge/browser_bridge_pairing.h"

#include "platform/secure_store.h"

#include <QByteArray>
#include <QRandomGenerator>

namespace tolvik {

QCoro::Task<std::optional<QString>> BrowserBridgePairing::storedSecret()
{
    const SecureStoreRead read = co_await SecureStore::instance().read(storeKey());
    if (!read.ok() || read.secret.isEmpty())
        co_return std::nullopt;
    co_return read.secret;
}

QCoro::Task<std::optional<QString>> BrowserBridgePairing::renew()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    const QString secret = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (co_await SecureStore::instance().write(storeKey(), secret) != SecureStoreStatus::Ok)
        co_return std::nullopt;
    co_return secret;
}

bool BrowserBridgePairing::matches(const QString& expected, const QString& given)
{
    if (expected.isEmpty())
        return false;
    const QByteArray a = expected.toUtf8();
    const QByteArray b = given.toUtf8();
    // The length is not secret (it is fixed); only the content is compared in constant time.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace tolvik
