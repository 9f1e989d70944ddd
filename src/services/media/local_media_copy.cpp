#include "services/media/local_media_copy.h"

#include "models/chat/media/chat_media_url.h"
#include "services/http/http_transport.h"
#include "utils/files/temp_files.h"
#include "utils/json/json.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <optional>

namespace tolvik {

namespace {

QString localMediaCopyPathOf(const QString& url)
{
    if (url.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return QUrl(url).toLocalFile();
    return url;
}

// The address a copy is fetched from, or none when it may not be fetched.
std::optional<QUrl> localMediaCopyRemoteOf(const QString& url, bool ownMessage)
{
    // Another sender's media comes only from the web or the chat storage.
    const std::optional<QString> address =
        ownMessage ? chatMediaUrl(url) : receivedMediaUrl(Json(url.toStdString()));
    if (!address)
        return std::nullopt;
    const QUrl parsed(*address);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return parsed;
}

} // namespace

QCoro::Task<QString> localMediaFileFor(LocalMediaRequest request)
{
    const bool edit = request.purpose == LocalMediaPurpose::edit;
    if (isLocalDeviceMediaPath(request.url)) {
        const QString path = localMediaCopyPathOf(request.url);
        // A path in someone else's message names nothing of theirs on this device.
        if (!request.ownMessage || !QFileInfo(path).isFile()) {
            throw LocalMediaCopyError((edit ? QStringLiteral("Local image does not exist")
                                            : QStringLiteral("Local image does not exist: ") + request.url)
                                          .toStdString());
        }
        co_return path;
    }
    const std::optional<QUrl> remote = localMediaCopyRemoteOf(request.url, request.ownMessage);
    if (!remote)
        throw LocalMediaCopyError("Not a downloadable address");
    HttpRequest get;
    get.url = *remote;
    get.publicHostsOnly = true;
    HttpTransport& transport = request.transport ? *request.transport : HttpTransport::instance();
    const HttpResponse response = co_await transport.send(std::move(get));
    if (response.status != 200 || response.body.isEmpty()) {
        const QString words = edit ? QStringLiteral("Failed to load image (status %1)")
                                   : QStringLiteral("Failed to download image (status %1)");
        throw LocalMediaCopyError(words.arg(response.status).toStdString());
    }
    const QString folder = request.folder.isEmpty() ? temporaryFilesFolder() : request.folder;
    const QString path = newTemporaryFile(request.name, request.fallbackName, folder);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(response.body) != response.body.size() || !file.flush())
        throw LocalMediaCopyError(QStringLiteral("Could not write %1").arg(QFileInfo(path).fileName()).toStdString());
    file.close();
    co_return path;
}

} // namespace tolvik
