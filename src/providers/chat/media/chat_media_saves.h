#pragma once

#include "services/cache/chat_media_download_service.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class MediaDownloadNotices;
class StateContainer;
struct ChatMessage;

// One account's saves of chat media to the device, as pages and their actions make them: a copy
// stands for that account's downloads (it does not follow a later sign-in; read it again at each
// call with `of`).
class ChatMediaSaves
{
public:
    using Notices = std::shared_ptr<MediaDownloadNotices>;

    explicit ChatMediaSaves(ChatMediaDownloadService& downloads) : _downloads(&downloads) {}
    // The window's account's, as signed in now; none signed out.
    static std::optional<ChatMediaSaves> of(StateContainer& state);

    [[nodiscard]] QCoro::Task<void> saveImage(Notices notices, QString url, DownloadImageOptions options = {}) const;
    [[nodiscard]] QCoro::Task<void> saveFile(Notices notices, QString url, QString fileName,
                                             DownloadFileOptions options = {}) const;
    [[nodiscard]] QCoro::Task<void> saveAudioAsMp3(Notices notices, QString fileName, QString messageId,
                                                   QString fileUrl) const;
    // A received image or video into the photo library, quietly.
    [[nodiscard]] QCoro::Task<void> saveIntoLibrary(ChatMessage message) const;

    // Received images and videos with a file, in order.
    static QList<ChatMessage> toSaveIntoLibrary(const QList<ChatMessage>& messages, const QString& myUserId);
    // Whether the device lets media be added to its photo library.
    static bool mayAddToLibrary();
    // Whether the medium at `url` was saved to the device before.
    static bool wasSaved(const QString& url);

    bool operator==(const ChatMediaSaves& other) const { return _downloads == other._downloads; }

private:
    ChatMediaDownloadService* _downloads;
};

} // namespace tolvik
