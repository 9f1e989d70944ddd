#include "core/team/team_routes.h"

#include <QUrl>

namespace tolvik {

std::optional<QString> legacyTeamRedirect(const QString& location)
{
    const qsizetype q = location.indexOf(QLatin1Char('?'));
    const QString path = q < 0 ? location : location.left(q);
    const QString query = q < 0 ? QString() : location.mid(q + 1);
    if (path != u"/community" && !path.startsWith(u"/community/"))
        return std::nullopt;
    QString rest = path.mid(10);
    if (rest == u"/")
        rest.clear();
    QString out = QStringLiteral("/team") + rest;
    if (!query.isEmpty())
        out += QLatin1Char('?') + query;
    return out;
}

QString teamGroupRoute(const QString& groupId)
{
    return QStringLiteral("/team/groups/") + QString::fromLatin1(QUrl::toPercentEncoding(groupId));
}

} // namespace tolvik
