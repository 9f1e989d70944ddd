#include "app_bootstrap/startup/incoming_links.h"

#include "core/links/internal_links.h"

#include <QLoggingCategory>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace tolvik {
namespace {

Q_LOGGING_CATEGORY(lcIncomingLinks, "tolvik.app.links")

// A link is one short line; anything longer is not one of ours.
constexpr qsizetype kIncomingLinkMaxLength = 4096;

} // namespace

bool isIncomingLink(const QString& text)
{
    if (text.isEmpty() || text.size() > kIncomingLinkMaxLength || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r')))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"tolvik" || scheme == u"brisko")
        return true;
    return (scheme == u"https" || scheme == u"http") && isInternalAppHost(url.host());
}

QStringList droppedShareFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    QStringList files;
    for (const QUrl& url : data->urls()) {
        // Only files of this machine; a dragged web address is not a file to send.
        if (!url.isLocalFile())
            return {};
        const QString path = url.toLocalFile();
        if (!QFileInfo(path).isFile())
            return {};
        files.append(path);
    }
    return files;
}

IncomingLinks& IncomingLinks::instance()
{
    static IncomingLinks* links = new IncomingLinks();
    return *links;
}

void IncomingLinks::deliver(const QString& link)
{
    if (!isIncomingLink(link)) {
        qCWarning(lcIncomingLinks) << "refused an incoming link";
        return;
    }
    _pending.append(link);
    Q_EMIT linkArrived(link);
}

QStringList IncomingLinks::takePending()
{
    return std::exchange(_pending, {});
}

void IncomingLinks::deliverShare(const QStringList& arguments)
{
    const bool any = std::any_of(arguments.cbegin(), arguments.cend(), [](const QString& a) { return !a.isEmpty(); });
    if (!any)
        return;
    _pendingShares.append(arguments);
    Q_EMIT shareArrived();
}

QList<QStringList> IncomingLinks::takePendingShares()
{
    return std::exchange(_pendingShares, {});
}

} // namespace tolvik
