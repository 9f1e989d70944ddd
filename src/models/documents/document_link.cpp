#include "models/documents/document_link.h"

#include <QUrl>

namespace tolvik {

Json documentLinkMetadata(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return Json{{"title", "External Document"}, {"description", "Linked document"}};
    const QString host = parsed.host();
    QString title = host;
    if (host.contains(QLatin1String("docs.google.com")))
        title = QStringLiteral("Google Doc");
    else if (host.contains(QLatin1String("figma.com")))
        title = QStringLiteral("Figma Design");
    else if (host.contains(QLatin1String("notion.so")))
        title = QStringLiteral("Notion Page");
    return Json{{"title", title.toStdString()}, {"description", "External document from " + host.toStdString()}};
}

bool isDocumentLinkUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace tolvik
