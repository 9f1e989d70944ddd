#pragma once

#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class ChatCacheFile;
struct MediaRecord;
enum class MediaDownloadStatus;
enum class MediaGalleryState;

// Downloaded and gallery media of chat messages ("media").
class ChatMediaStore
{
public:
    explicit ChatMediaStore(ChatCacheFile& file);

    [[nodiscard]] QCoro::Task<void> upsertMedia(MediaRecord record);
    // Exact address first, then the same stored file under a re-signed address.
    [[nodiscard]] QCoro::Task<std::optional<MediaRecord>> getMediaByUrl(QString remoteUrl);
    [[nodiscard]] QCoro::Task<std::optional<MediaRecord>> getMediaByMessageId(QString messageId);
    [[nodiscard]] QCoro::Task<QList<MediaRecord>> getAllMediaByMessageId(QString messageId);
    [[nodiscard]] QCoro::Task<QList<MediaRecord>> getCachedMediaRecords();
    [[nodiscard]] QCoro::Task<void> updateMediaStatus(QString id, MediaDownloadStatus status,
                                                      std::optional<QString> localPath = std::nullopt,
                                                      std::optional<Instant> downloadedAt = std::nullopt);
    [[nodiscard]] QCoro::Task<void> updateGalleryState(QString id, MediaGalleryState state);
    [[nodiscard]] QCoro::Task<void> deleteMedia(QString id);

private:
    ChatCacheFile& _file;
};

} // namespace tolvik
