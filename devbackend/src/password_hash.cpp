#include "password_hash.h"

#include "json_util.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QStringList>

namespace tolvik::devbackend {

namespace {

QByteArray passwordDerive(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}

} // namespace

QString PasswordHash::make(const QString& password, int iterations)
{
    const QByteArray salt = randomBytes(16);
    const int rounds = qMax(1, iterations);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(rounds)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(passwordDerive(password, salt, rounds).toBase64()));
}

bool PasswordHash::matches(const QString& password, const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int rounds = parts[1].toInt(&ok);
    if (!ok || rounds < 1)
        return false;
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray actual = passwordDerive(password, QByteArray::fromBase64(parts[2].toLatin1()), rounds);
    if (expected.size() != actual.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < actual.size(); ++i)
        difference |= static_cast<unsigned char>(actual[i] ^ expected[i]);
    return difference == 0;
}

} // namespace tolvik::devbackend
