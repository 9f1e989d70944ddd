#include "core/documents/document_url_open.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace tolvik {

std::optional<QString> requestedDocumentIdOf(const QString& location)
{
    const QUrl url(location);
    const QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("id")))
        return query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() >= 2 && segments[0] == QLatin1String("documents")
        && segments[1].startsWith(QLatin1String("task-")))
        return segments[1];
    return std::nullopt;
}

std::optional<QString> DocumentUrlOpenTracker::next(const std::optional<QString>& activeId,
                                                    const std::optional<QString>& requested)
{
    if (!requested || requested->isEmpty()) {
        _remembered.reset();
        return std::nullopt;
    }
    if (requested == _remembered)
        return std::nullopt;
    _remembered = requested;
    if (requested == activeId)
        return std::nullopt;
    return requested;
}

} // namespace tolvik
