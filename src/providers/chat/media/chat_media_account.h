#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>

namespace tolvik {

class AccountSession;
class ChatAudioMp3Service;
class ChatMediaDownloadService;
class ChatPictureSizes;
class ChatPictureStore;
class LinkPreviewLookup;
class MediaManager;
class PollStore;
class SignedMediaUrlService;
class StableKeyCacheManager;
class VideoSourceResolver;
class VoiceNoteAudio;
class VoiceNoteFocus;

// An account's media services as rows, viewers and the composer read them: signed addresses, the
// media caches, link previews, polls, voice notes, video sources and the saves to the device. Every
// member is null (empty) while signed out.
struct ChatMediaAccount
{
    MediaManager* media = nullptr;
    std::shared_ptr<ChatPictureStore> pictures;
    SignedMediaUrlService* signer = nullptr;
    StableKeyCacheManager* imageFiles = nullptr;
    StableKeyCacheManager* audioFiles = nullptr;
    StableKeyCacheManager* files = nullptr;
    ChatPictureSizes* imageDimensions = nullptr;
    LinkPreviewLookup* linkPreviews = nullptr;
    std::shared_ptr<PollStore> polls;
    ChatAudioMp3Service* mp3 = nullptr;
    std::shared_ptr<VoiceNoteAudio> voiceNotes;
    VoiceNoteFocus* audioFocus = nullptr;
    std::shared_ptr<VideoSourceResolver> videoSources;
    std::function<QCoro::Task<QByteArray>(QString address, std::optional<QString> mediaId)> fetchBytes;
    // Saves of chat media to the device, as this account.
    ChatMediaDownloadService* downloads = nullptr;
};

// The account's media set, made once per session where its members are not the session's own.
// `audioFocus` is the device's one chat playback focus, shared by every account.
ChatMediaAccount chatMediaAccountOf(AccountSession& session, VoiceNoteFocus& audioFocus);

// The window's account's media and the calls media rows make. Rebuilt over the next account's, so a
// call made through the holder read at that moment speaks as the account signed in then. Its state
// says whether an account is signed in.
class ChatMediaAccountNotifier final : public StateNotifier<bool>
{
public:
    // Signed out: no services; every call refuses with NotSignedInException.
    ChatMediaAccountNotifier();
    ChatMediaAccountNotifier(AccountSession& session, VoiceNoteFocus& audioFocus);
    ~ChatMediaAccountNotifier() override;

    const ChatMediaAccount& services() const { return _services; }

    // The backend's updated message row after a retry, or none.
    [[nodiscard]] QCoro::Task<std::optional<Json>> retryVideoAnalysis(QString messageId) const;
    [[nodiscard]] QCoro::Task<std::optional<Json>> retryTranscription(QString messageId) const;
    // Sets the message's upload row pending again with no tries counted.
    [[nodiscard]] QCoro::Task<void> resetUpload(QString messageId) const;
    // Wakes the outbox drain; nothing while signed out.
    void wakeOutbox() const;

    // One object of an upper layer's kept for the account's life (its loaded video players): made by
    // `make` on first use, `clear` run at the account's sign-out, destroyed with the session. Signed
    // out: none.
    template <typename T, typename Make, typename Clear>
    T* kept(Make make, Clear clear)
    {
        void* object = keepErased(
            std::type_index(typeid(T)), [&make]() -> std::shared_ptr<void> { return std::shared_ptr<T>(make()); },
            [clear](void* held) { clear(*static_cast<T*>(held)); });
        return static_cast<T*>(object);
    }

private:
    void* keepErased(std::type_index type, const std::function<std::shared_ptr<void>()>& make,
                     std::function<void(void*)> clear);
    AccountSession& session() const;

    AccountSession* _session = nullptr;
    ChatMediaAccount _services;
};

extern const Provider<ChatMediaAccountNotifier> chatMediaAccountProvider;

} // namespace tolvik
