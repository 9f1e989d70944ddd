#include "utils/paths/url_parts.h"

#include <QByteArray>
#include <QUrl>

namespace tolvik {

QString pathPart(const QString& value)
{
    const bool onlyDots = !value.isEmpty() && value.count(QLatin1Char('.')) == value.size();
    if (onlyDots)
        return QStringLiteral("%2E").repeated(value.size());
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString encodeRouteId(const QString& id)
{
    return pathPart(id);
}

QString encodeLinkId(const QString& id)
{
    return encodeRouteId(id);
}

QString decodeRouteId(QStringView encoded)
{
    return QUrl::fromPercentEncoding(encoded.toLatin1());
}

} // namespace tolvik
