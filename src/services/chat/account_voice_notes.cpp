#include "services/chat/account_voice_notes.h"

#include "services/media/signed_media_url_service.h"
#include "services/media/chat_audio_mp3_service.h"
#include "services/media/stable_key_cache_manager.h"

#include <QFileInfo>

#include <stdexcept>

namespace tolvik {

namespace {

class AccountVoiceNotes final : public VoiceNoteAudio
{
public:
    AccountVoiceNotes(SignedMediaUrlService* signer, StableKeyCacheManager* audioCache, ChatAudioMp3Service* mp3)
        : _signer(signer), _audioCache(audioCache), _mp3(mp3)
    {
    }

    std::optional<QString> cachedFile(const QString& address) override
    {
        if (!_audioCache)
            return std::nullopt;
        const std::optional<CachedMediaFile> file = _audioCache->getFileFromCache(address);
        if (file && QFileInfo::exists(file->path))
            return file->path;
        return std::nullopt;
    }

    bool hasCache() const override { return _audioCache != nullptr; }

    QCoro::Task<void> download(QString fetchUrl) override
    {
        if (!_audioCache)
            throw std::runtime_error("No audio cache for the account's media");
        co_await _audioCache->downloadFile(std::move(fetchUrl));
    }

    QCoro::Task<std::optional<QString>> signedAddress(QString messageId, QString address) override
    {
        if (!_signer)
            throw std::runtime_error("No signer for the account's media");
        return _signer->resolve(std::move(messageId), std::move(address));
    }

    bool needsMp3(const QString& fileName, const QString& url) const override
    {
        return ChatAudioMp3Service::needsMp3Transcode(fileName, url);
    }

    std::optional<QString> mp3Copy(const QString& messageId) override { return mp3().cachedPath(messageId); }

    QCoro::Task<QString> mp3Path(QString messageId) override { return mp3().playablePath(std::move(messageId)); }

private:
    ChatAudioMp3Service& mp3() const
    {
        if (!_mp3)
            throw std::runtime_error("No MP3 versions for the account's media");
        return *_mp3;
    }

    SignedMediaUrlService* _signer;
    StableKeyCacheManager* _audioCache;
    ChatAudioMp3Service* _mp3;
};

} // namespace

std::shared_ptr<VoiceNoteAudio> accountVoiceNotes(SignedMediaUrlService* signer, StableKeyCacheManager* audioCache,
                                                  ChatAudioMp3Service* mp3)
{
    return std::make_shared<AccountVoiceNotes>(signer, audioCache, mp3);
}

} // namespace tolvik
