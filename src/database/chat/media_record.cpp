#include "database/chat/media_record.h"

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

Json mediaRecordOptionalText(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

Json mediaRecordOptionalTime(const std::optional<Instant>& at)
{
    return at ? Json(formatWireTime(*at)) : Json(nullptr);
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
    map["message_id"] = mediaRecordOptionalText(messageId);
    map["remote_url"] = remoteUrl;
    map["thumbnail_url"] = mediaRecordOptionalText(thumbnailUrl);
    map["local_path"] = mediaRecordOptionalText(localPath);
    map["sha256"] = mediaRecordOptionalText(sha256);
    map["mime_type"] = mediaRecordOptionalText(mimeType);
    map["size"] = size ? Json(*size) : Json(nullptr);
    map["download_status"] = static_cast<int>(downloadStatus);
    map["gallery_state"] = static_cast<int>(galleryState);
    map["last_accessed"] = mediaRecordOptionalTime(lastAccessed);
    map["last_verified"] = mediaRecordOptionalTime(lastVerified);
    map["downloaded_at"] = mediaRecordOptionalTime(downloadedAt);
    return map;
}

MediaRecord MediaRecord::copyWith(const Changes& changes) const
{
    MediaRecord r = *this;
    if (changes.messageId)
        r.messageId = changes.messageId;
    if (changes.downloadStatus)
        r.downloadStatus = *changes.downloadStatus;
    if (changes.galleryState)
        r.galleryState = *changes.galleryState;
    if (changes.lastAccessed)
        r.lastAccessed = changes.lastAccessed;
    return r;
}

} // namespace tolvik
