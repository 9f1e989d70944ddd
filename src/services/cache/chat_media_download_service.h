#pragma once

#include "models/chat/media/media_gallery_kind.h"
#include "services/media/download_save_service.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;
class ChatAudioMp3Service;
class HttpTransport;
class MediaDownloadNotices;
class MediaManager;
class SavedMediaTracker;
class SignedMediaUrlService;
struct ChatMessage;
template<typename T>
class SharedResult;

// What a download speaks through and saves into; every member is required but the tracker (none:
// one of the service's own over the device preferences).
struct ChatMediaDownloadOptions
{
    SignedMediaUrlService* signer = nullptr;
    HttpTransport* transport = nullptr;
    MediaManager* manager = nullptr;
    SavedMediaTracker* tracker = nullptr;
    ChatAudioMp3Service* mp3 = nullptr;
    const DownloadSaveService* saver = nullptr;
    // The access token of authorized downloads; none: not signed in.
    std::function<std::optional<QString>()> currentToken;
};

struct DownloadImageOptions
{
    bool intoGallery = false;
    QString messageId;
    bool trackSaved = true;
};

struct DownloadFileOptions
{
    bool authorized = false;
    std::optional<MediaGalleryKind> gallery;
    QString messageId;
    bool silent = false;
};

// Saves a chat message's media to the device on request: fetches the bytes
// (signed when the message is known), names the file, has the media manager
// write and record it, and tells the user through the view's notices. One
// save per media at a time; media saved before are not saved again. Never
// fails toward its caller.
class ChatMediaDownloadService
{
public:
    using Options = ChatMediaDownloadOptions;
    using Notices = std::shared_ptr<MediaDownloadNotices>;

    // Throws std::invalid_argument when a member is missing.
    explicit ChatMediaDownloadService(Options options);
    ~ChatMediaDownloadService();
    // The account's: over its signer, media manager and token.
    static ChatMediaDownloadService& of(AccountSession& session);

    [[nodiscard]] QCoro::Task<void> downloadImage(Notices notices, QString url, DownloadImageOptions options = {});
    [[nodiscard]] QCoro::Task<void> downloadFile(Notices notices, QString url, QString fileName,
                                                 DownloadFileOptions options = {});
    [[nodiscard]] QCoro::Task<void> downloadAudioAsMp3(Notices notices, QString fileName, QString messageId, QString fileUrl);

    // "Tolvik Image 2025-03-07 at 9.05.03.042 PM.jpg" for the local time given.
    static QString mediaDisplayName(const QString& kind, const QString& extension, const QDateTime& localTime);
    // Received images and videos with a file, in order.
    static QList<ChatMessage> chatMediaToAutoSave(const QList<ChatMessage>& messages, const QString& myUserId);

private:
    using Flight = SharedResult<void>;
    [[nodiscard]] QCoro::Task<void> coalesce(QString saveKey, std::function<QCoro::Task<void>()> start);
    [[nodiscard]] QCoro::Task<void> runImage(Notices notices, QString url, DownloadImageOptions options);
    [[nodiscard]] QCoro::Task<void> runFile(Notices notices, QString url, QString fileName, DownloadFileOptions options);
    [[nodiscard]] QCoro::Task<void> runAudio(Notices notices, QString fileName, QString messageId, QString fileUrl);
    [[nodiscard]] QCoro::Task<QByteArray> fetchBytes(QString url, QString messageId, bool authorized, QString what);
    [[nodiscard]] QCoro::Task<SavedFile> saveBytes(QString url, QByteArray bytes, QString name,
                                                   std::optional<MediaGalleryKind> gallery);

    std::unique_ptr<SavedMediaTracker> _ownTracker;
    Options _options;
    std::map<QString, std::unique_ptr<Flight>> _inFlight;
    // A save still in the air when the account's session ends tells nothing and touches nothing.
    AliveToken _alive;
};

} // namespace tolvik
