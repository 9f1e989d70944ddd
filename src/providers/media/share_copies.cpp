#include "providers/media/share_copies.h"

#include "services/http/http_transport.h"
#include "utils/files/temp_files.h"
#include "utils/time/clock.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace tolvik {

QString defaultShareCopyName(qint64 epochMs)
{
    return QStringLiteral("image_%1.jpg").arg(epochMs);
}

QCoro::Task<QString> shareCopyOf(ShareCopyRequest request)
{
    const QString url = std::move(request.url);
    const bool local = url.startsWith(QLatin1String("file://")) || url.startsWith(QLatin1Char('/'));
    if (local) {
        const QString path = url.startsWith(QLatin1String("file://")) ? QUrl(url).toLocalFile() : url;
        // Another person's local path names no file of ours: it reads as missing.
        if (!request.localAllowed || path.isEmpty() || !QFileInfo(path).isFile())
            throw ShareCopyError("Local file does not exist");
        co_return path;
    }
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw ShareCopyError("Failed to download (status 0)");
    HttpRequest get;
    get.url = address;
    // An address from a message: never to a private host unless it is ours.
    get.publicHostsOnly = true;
    const HttpResponse response = co_await HttpTransport::instance().send(std::move(get));
    if (response.status != 200 || response.body.isEmpty())
        throw ShareCopyError(QStringLiteral("Failed to download (status %1)").arg(response.status).toStdString());
    const QString fallback = defaultShareCopyName(Clock::instance().now().millis());
    const QString name = request.fileName.value_or(fallback);
    const QString path = newTemporaryFile(name, fallback);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(response.body) != response.body.size() || !file.flush())
        throw ShareCopyError(file.errorString().toStdString());
    file.close();
    co_return path;
}

} // namespace tolvik
