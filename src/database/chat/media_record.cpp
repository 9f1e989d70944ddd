#include "database/chat/media_record.h"

#include "models/common/apply_change.h"
#include "models/common/optional_map_values.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <stdexcept>

namespace tolvik {
namespace {

std::optional<Instant> mediaRecordTime(const Json& row, std::string_view key)
{
    const std::optional<QString> text = JsonRead::text(row, key);
    if (!text)
        return std::nullopt;
    return parseIsoLenient(*text);
}

} // namespace

MediaRecord MediaRecord::fromMap(const Json& row)
{
    const std::optional<QString> id = JsonRead::text(row, "id");
    const std::optional<QString> remote = JsonRead::text(row, "remote_url");
    if (!id || !remote)
        throw std::invalid_argument("a media row needs a text id and remote_url");
    MediaRecord r;
    r.id = *id;
    r.remoteUrl = *remote;
    r.messageId = JsonRead::text(row, "message_id");
    r.thumbnailUrl = JsonRead::text(row, "thumbnail_url");
    r.localPath = JsonRead::text(row, "local_path");
    r.sha256 = JsonRead::text(row, "sha256");
    r.mimeType = JsonRead::text(row, "mime_type");
    r.size = JsonRead::integer(row, "size");
    const std::optional<qint64> download = JsonRead::integer(row, "download_status");
    if (download && *download >= 0 && *download <= 5)
        r.downloadStatus = static_cast<MediaDownloadStatus>(*download);
    const std::optional<qint64> gallery = JsonRead::integer(row, "gallery_state");
    if (gallery && *gallery >= 0 && *gallery <= 3)
        r.galleryState = static_cast<MediaGalleryState>(*gallery);
    r.lastAccessed = mediaRecordTime(row, "last_accessed");
    r.lastVerified = mediaRecordTime(row, "last_verified");
    r.downloadedAt = mediaRecordTime(row, "downloaded_at");
    return r;
}

Json MediaRecord::toMap() const
{
    Json map = Json::object();
    map["id"] = id;
    map["message_id"] = optionalTextValue(messageId);
    map["remote_url"] = remoteUrl;
    map["thumbnail_url"] = optionalTextValue(thumbnailUrl);
    map["local_path"] = optionalTextValue(localPath);
    map["sha256"] = optionalTextValue(sha256);
    map["mime_type"] = optionalTextValue(mimeType);
    map["size"] = size ? Json(*size) : Json(nullptr);
    map["download_status"] = static_cast<int>(downloadStatus);
    map["gallery_state"] = static_cast<int>(galleryState);
    map["last_accessed"] = optionalTimeValue(lastAccessed);
    map["last_verified"] = optionalTimeValue(lastVerified);
    map["downloaded_at"] = optionalTimeValue(downloadedAt);
    return map;
}

MediaRecord MediaRecord::copyWith(const Changes& changes) const
{
    MediaRecord r = *this;
    applyChange(r.messageId, changes.messageId);
    applyChange(r.downloadStatus, changes.downloadStatus);
    applyChange(r.galleryState, changes.galleryState);
    applyChange(r.lastAccessed, changes.lastAccessed);
    return r;
}

} // namespace tolvik
