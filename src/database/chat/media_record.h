#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// Stored by position: the order is part of the file format.
enum class MediaDownloadStatus { notCached, downloading, cached, missingLocal, unavailableRemote, failed };
enum class MediaGalleryState { notSaved, saving, saved, failed };

// Where one remote chat file lives on this device, and what became of it.
struct MediaRecord
{
    QString id;
    std::optional<QString> messageId;
    QString remoteUrl;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> localPath;
    std::optional<QString> sha256;
    std::optional<QString> mimeType;
    std::optional<qint64> size;
    MediaDownloadStatus downloadStatus = MediaDownloadStatus::notCached;
    MediaGalleryState galleryState = MediaGalleryState::notSaved;
    std::optional<Instant> lastAccessed;
    std::optional<Instant> lastVerified;
    std::optional<Instant> downloadedAt;

    // A "media" row; throws std::invalid_argument when "id" or "remote_url" is not text.
    static MediaRecord fromMap(const Json& row);
    Json toMap() const;

    struct Changes
    {
        std::optional<QString> messageId;
        std::optional<MediaDownloadStatus> downloadStatus;
        std::optional<MediaGalleryState> galleryState;
        std::optional<Instant> lastAccessed;
    };
    MediaRecord copyWith(const Changes& changes) const;

    friend bool operator==(const MediaRecord&, const MediaRecord&) = default;
};

} // namespace tolvik
