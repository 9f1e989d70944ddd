#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;
class HttpTransport;
class StableKeyCacheManager;

// The MP3 rendition of a voice message and the name to save it under.
struct ChatAudioMp3
{
    QByteArray bytes;
    QString fileName;
};

struct ChatAudioMp3ServiceOptions
{
    std::function<std::optional<QString>()> currentToken; // none: not signed in
    HttpTransport* transport = nullptr;                    // none: HttpTransport::instance()
    StableKeyCacheManager* cache = nullptr;                // the account's chat audio cache: required
};

// The backend's MP3 rendition of chat voice messages (Opus, Ogg and WebM
// play through it): fetched for playback into the chat audio cache, and for
// saving. Nothing is converted on this device.
class ChatAudioMp3Service
{
public:
    using Options = ChatAudioMp3ServiceOptions;

    // Throws std::invalid_argument without a cache.
    explicit ChatAudioMp3Service(Options options);
    // The session's, over its token and chat audio cache.
    static ChatAudioMp3Service& of(AccountSession& session);

    // backend + "/api/v1/chat/media/<id>/audio.mp3"; also the rendition's cache
    // key. Throws std::invalid_argument for an empty id, ".", ".." or an id with "/".
    static QString endpointUrl(const QString& messageId);
    // Throws "Not signed in" without a session, "MP3 fetch failed: <status>"
    // for a 200 without a body, and the transport's error otherwise.
    [[nodiscard]] QCoro::Task<ChatAudioMp3> fetch(QString messageId, QString originalFileName = {}, QString source = {});
    std::optional<QString> cachedPath(const QString& messageId);
    // A local MP3 of the message, fetched and cached when needed; throws like fetch.
    [[nodiscard]] QCoro::Task<QString> playablePath(QString messageId);

    static bool needsMp3Transcode(const QString& fileName, const QString& fileUrl);
    static QString mp3SaveFileName(const QString& contentDisposition, const QString& fileName, const QString& source);

private:
    StableKeyCacheManager& cache() const;
    Options _options;
};

} // namespace tolvik
