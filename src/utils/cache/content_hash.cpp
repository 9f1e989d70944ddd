#include "utils/cache/content_hash.h"

#include <QCryptographicHash>

namespace tolvik {

quint32 fnv1a32(const QString& text)
{
    quint32 hash = 2166136261u;
    const QByteArray bytes = text.toUtf8();
    for (const char byte : bytes) {
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u; // unsigned arithmetic wraps modulo 2^32
    }
    return hash;
}

QString contentSha256(const std::optional<QString>& text)
{
    const QByteArray bytes = text ? text->toUtf8() : QByteArray();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace tolvik
