#include "providers/chat/media/chat_media_saves.h"

#include "models/chat/messages/chat_message.h"
#include "providers/chat/media/chat_media_account.h"
#include "providers/state/state_container.h"
#include "services/media/download_save_service.h"
#include "services/search/saved_media_tracker.h"

namespace tolvik {

std::optional<ChatMediaSaves> ChatMediaSaves::of(StateContainer& state)
{
    if (ChatMediaDownloadService* downloads = state.read(chatMediaAccountProvider).services().downloads)
        return ChatMediaSaves(*downloads);
    return std::nullopt;
}

QCoro::Task<void> ChatMediaSaves::saveImage(Notices notices, QString url, DownloadImageOptions options) const
{
    co_await _downloads->downloadImage(std::move(notices), std::move(url), std::move(options));
}

QCoro::Task<void> ChatMediaSaves::saveFile(Notices notices, QString url, QString fileName,
                                           DownloadFileOptions options) const
{
    co_await _downloads->downloadFile(std::move(notices), std::move(url), std::move(fileName), std::move(options));
}

QCoro::Task<void> ChatMediaSaves::saveAudioAsMp3(Notices notices, QString fileName, QString messageId,
                                                 QString fileUrl) const
{
    co_await _downloads->downloadAudioAsMp3(std::move(notices), std::move(fileName), std::move(messageId),
                                            std::move(fileUrl));
}

QCoro::Task<void> ChatMediaSaves::saveIntoLibrary(ChatMessage message) const
{
    const QString url = message.fileUrl.value_or(QString());
    if (url.isEmpty())
        co_return;
    if (message.messageType == MessageType::image) {
        DownloadImageOptions options;
        options.intoGallery = true;
        options.messageId = message.id;
        options.trackSaved = true;
        co_await _downloads->downloadImage(nullptr, url, options);
        co_return;
    }
    DownloadFileOptions options;
    options.gallery = MediaGalleryKind::video;
    options.messageId = message.id;
    options.silent = true;
    const QString name = message.fileName && !message.fileName->isEmpty()
        ? *message.fileName
        : QStringLiteral("video_") + message.id + QStringLiteral(".mp4");
    co_await _downloads->downloadFile(nullptr, url, name, options);
}

QList<ChatMessage> ChatMediaSaves::toSaveIntoLibrary(const QList<ChatMessage>& messages, const QString& myUserId)
{
    return ChatMediaDownloadService::chatMediaToAutoSave(messages, myUserId);
}

bool ChatMediaSaves::mayAddToLibrary()
{
    return DownloadSaveService::photoLibraryAddAccess();
}

bool ChatMediaSaves::wasSaved(const QString& url)
{
    return SavedMediaTracker().isSaved(url);
}

} // namespace tolvik
