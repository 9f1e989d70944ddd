#include "models/community/content_comment.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <string>

namespace tolvik {

namespace content_comment_json {

Instant requiredTime(const Json& json, std::string_view key)
{
    const std::optional<Instant> at = parseIsoLenient(record_json::requiredText(json, key, "comment"), ZonelessAs::Local);
    if (!at)
        throw RecordFormatError("comment: \"" + std::string(key) + "\" is not a date and time");
    return *at;
}

} // namespace content_comment_json

ContentComment ContentComment::fromJson(const Json& json)
{
    namespace c = content_comment_json;
    ContentComment comment;
    comment.id = record_json::requiredText(json, "id", "comment");
    comment.userId = record_json::requiredText(json, "user_id", "comment");
    comment.contentId = record_json::requiredText(json, "content_id", "comment");
    comment.contentType = record_json::requiredText(json, "content_type", "comment");
    comment.parentCommentId = record_json::optionalText(json, "parent_comment_id", "comment");
    comment.body = record_json::requiredText(json, "body", "comment");
    if (const Json* likes = JsonRead::field(json, "like_count")) {
        const std::optional<qint64> count = JsonRead::integer(*likes);
        if (!count)
            throw RecordFormatError("comment: \"like_count\" is not an integer");
        comment.likeCount = *count;
    }
    comment.createdAt = c::requiredTime(json, "created_at");
    comment.updatedAt = c::requiredTime(json, "updated_at");
    comment.authorDisplayName = record_json::optionalText(json, "author_display_name", "comment");
    comment.authorAvatarUrl = record_json::optionalText(json, "author_avatar_url", "comment");
    return comment;
}

Json ContentComment::toJson() const
{
    Json json = Json::object();
    json["user_id"] = userId;
    json["content_id"] = contentId;
    json["content_type"] = contentType;
    json["parent_comment_id"] = record_json::textOrNull(parentCommentId);
    json["body"] = body;
    return json;
}

QString ContentComment::timeAgo(Instant now) const
{
    const qint64 minutes = now.microsSince(createdAt) / 60'000'000;
    if (minutes < 1)
        return QStringLiteral("now");
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QStringLiteral("%1h ago").arg(hours);
    const qint64 days = hours / 24;
    if (days < 7)
        return QStringLiteral("%1d ago").arg(days);
    return QStringLiteral("%1w ago").arg(days / 7);
}

QString ContentComment::timeAgo() const
{
    return timeAgo(Clock::instance().now());
}

} // namespace tolvik
