#include "services/chat/account_chat_pictures.h"

#include "models/chat/media/chat_media_url.h"
#include "services/media/signed_media_url_service.h"
#include "services/media/media_manager.h"
#include "services/media/stable_key_cache_manager.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"

namespace tolvik {

namespace {

class AccountChatPictureStore final : public ChatPictureStore
{
public:
    AccountChatPictureStore(MediaManager& media, SignedMediaUrlService* signer, StableKeyCacheManager& imageFiles)
        : _media(media), _signer(signer), _imageFiles(imageFiles)
    {
    }

    std::optional<QString> savedCopy(const QString& url) const override { return _media.localPathFor(url); }

    QCoro::Task<std::optional<QString>> signedAddress(QString messageId, QString url, bool confirmed,
                                                      bool sentByViewer) override
    {
        if (!_signer)
            return accountChatPicturesUnsigned();
        SignedMediaResolveOptions options;
        options.confirmed = confirmed;
        options.sentBySignedInUser = sentByViewer;
        return _signer->resolve(std::move(messageId), std::move(url), options);
    }

    std::optional<QString> cachedFile(const QString& url) override
    {
        const std::optional<CachedMediaFile> cached = _imageFiles.getFileFromCache(url);
        if (cached && Clock::instance().now() < cached->validTill)
            return cached->path;
        return std::nullopt;
    }

    QCoro::Task<QString> download(QString fetchUrl, QString url) override
    {
        return accountChatPicturesDownload(_imageFiles, std::move(fetchUrl), std::move(url));
    }

    void keep(const QString& url, const QString& messageId) override
    {
        spawn(_media.resolveRecord(url, messageId), "record a chat picture");
        spawn(_media.ensureCached(url, messageId), "cache a chat picture");
    }

private:
    static QCoro::Task<std::optional<QString>> accountChatPicturesUnsigned() { co_return std::nullopt; }

    static QCoro::Task<QString> accountChatPicturesDownload(StableKeyCacheManager& cache, QString fetchUrl, QString url)
    {
        const CachedMediaFile file = co_await cache.downloadFile(std::move(fetchUrl), StableMediaCacheKey::stableKey(url));
        co_return file.path;
    }

    MediaManager& _media;
    SignedMediaUrlService* _signer;
    StableKeyCacheManager& _imageFiles;
};

} // namespace

std::shared_ptr<ChatPictureStore> accountChatPictures(MediaManager* media, SignedMediaUrlService* signer,
                                                      StableKeyCacheManager* imageFiles)
{
    if (!media || !imageFiles)
        return nullptr;
    return std::make_shared<AccountChatPictureStore>(*media, signer, *imageFiles);
}

} // namespace tolvik
