#include "services/chat/chat_video_source.h"

#include "models/chat/media/chat_media_url.h"
#include "services/media/signed_media_url_service.h"
#include "services/media/stable_key_cache_manager.h"
#include "utils/json/json.h"

#include <QFileInfo>
#include <QNetworkInformation>

#include <stdexcept>

namespace tolvik {

bool videoSourceDeviceOnline()
{
    const QNetworkInformation* info = QNetworkInformation::instance();
    return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

QCoro::Task<std::optional<QUrl>> resolveVideoPageSource(VideoPageSource source, VideoPageDeps deps)
{
    if (isLocalDeviceMediaPath(source.url)) {
        // Someone else's message must not make this app play a file of this machine.
        if (!source.ownMessage)
            co_return std::nullopt;
        const QString path = source.url.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)
                                 ? QUrl(source.url).toLocalFile()
                                 : source.url;
        if (!QFileInfo(path).isFile())
            co_return std::nullopt;
        co_return QUrl::fromLocalFile(path);
    }
    const std::optional<QString> address =
        source.ownMessage ? chatMediaUrl(source.url) : receivedMediaUrl(Json(source.url.toStdString()));
    if (!address)
        co_return std::nullopt;
    const QUrl remote(*address);
    const QString scheme = remote.scheme().toLower();
    if (remote.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return std::nullopt;
    if (deps.fileCache) {
        if (const std::optional<CachedMediaFile> cached = deps.fileCache->getFileFromCache(*address))
            co_return QUrl::fromLocalFile(cached->path);
    }
    const bool online = deps.online ? deps.online() : videoSourceDeviceOnline();
    if (!online)
        co_return std::nullopt;
    if (source.messageId.isEmpty())
        co_return remote;
    if (!deps.signer)
        co_return std::nullopt;
    SignedMediaResolveOptions options;
    options.sentBySignedInUser = source.ownMessage;
    const std::optional<QString> signedUrl = co_await deps.signer->resolve(source.messageId, *address, options);
    if (!signedUrl)
        co_return std::nullopt;
    co_return QUrl(*signedUrl);
}

QCoro::Task<std::optional<QUrl>> videoSourceOnDisk(QUrl resolved, VideoPageSource source, VideoPageDeps deps)
{
    if (resolved.isLocalFile())
        co_return resolved;
    const std::optional<QString> address =
        source.ownMessage ? chatMediaUrl(source.url) : receivedMediaUrl(Json(source.url.toStdString()));
    if (!deps.fileCache)
        co_return std::nullopt;
    try {
        const CachedMediaFile file =
            co_await deps.fileCache->downloadFile(resolved.toString(), StableKeyCacheManager::keyFor(address.value_or(source.url)));
        co_return QUrl::fromLocalFile(file.path);
    } catch (...) {
        // Unreachable or refused: the caller offers Retry.
        co_return std::nullopt;
    }
}

namespace {

class AccountVideoSources final : public VideoSourceResolver
{
public:
    explicit AccountVideoSources(VideoPageDeps deps) : _deps(std::move(deps)) {}

    QCoro::Task<std::optional<QUrl>> resolve(VideoPageSource source) override
    {
        return resolveVideoPageSource(std::move(source), _deps);
    }

    QCoro::Task<std::optional<QUrl>> onDisk(QUrl resolved, VideoPageSource source) override
    {
        return videoSourceOnDisk(std::move(resolved), std::move(source), _deps);
    }

    std::optional<QString> cachedFile(const QString& address) override
    {
        if (!_deps.fileCache)
            throw std::runtime_error("No file cache for the account's media");
        const std::optional<CachedMediaFile> cached = _deps.fileCache->getFileFromCache(address);
        if (!cached || !QFileInfo(cached->path).isFile())
            return std::nullopt;
        return cached->path;
    }

private:
    VideoPageDeps _deps;
};

} // namespace

std::shared_ptr<VideoSourceResolver> accountVideoSources(VideoPageDeps deps)
{
    return std::make_shared<AccountVideoSources>(std::move(deps));
}

} // namespace tolvik
