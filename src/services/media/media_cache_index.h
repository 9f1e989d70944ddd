#pragma once

#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <map>
#include <optional>

namespace tolvik {

// One cached chat media file as the chat database records it.
struct CachedMediaRecord
{
    std::optional<QString> messageId;
    QString remoteUrl;
    QString localPath;
    std::optional<qint64> size; // bytes
    std::optional<Instant> lastAccessed;
};

// What the chat database says about cached media at the time of a sweep.
struct MediaPrioritySnapshot
{
    // Absolute local path -> record (records with a non-empty path only).
    std::map<QString, CachedMediaRecord> mediaByPath;
    QSet<QString> pinnedMessageIds;
    QSet<QString> starredMessageIds;

    bool isEmpty() const { return mediaByPath.empty(); }
};

// The media cleaner's view of the chat database: what is recorded, and how a
// record is forgotten. Files on disk are the cleaner's own business.
class MediaCacheIndex
{
public:
    virtual ~MediaCacheIndex() = default;
    // Every cached record with a non-empty local path and the pinned message
    // ids; each record filed under the absolute form of its path.
    [[nodiscard]] virtual QCoro::Task<MediaPrioritySnapshot> loadSnapshot() = 0;
    // Drops the record of the address and any bytes cached under its key.
    // Never throws.
    [[nodiscard]] virtual QCoro::Task<void> forgetUrl(QString remoteUrl) = 0;
};

// Until the chat database installs its index: nothing is recorded.
class EmptyMediaCacheIndex final : public MediaCacheIndex
{
public:
    [[nodiscard]] QCoro::Task<MediaPrioritySnapshot> loadSnapshot() override;
    [[nodiscard]] QCoro::Task<void> forgetUrl(QString remoteUrl) override;
};

} // namespace tolvik
