#include "models/community/community_post.h"

#include "models/common/record_format_error.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <string>

namespace tolvik {

namespace community_post_json {

QString requiredText(const Json& json, std::string_view key, const char* record)
{
    const std::optional<QString> text = JsonRead::text(json, key);
    if (!text)
        throw RecordFormatError(std::string(record) + ": \"" + std::string(key) + "\" is missing or not a text");
    return *text;
}

std::optional<QString> optionalText(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw RecordFormatError("pulse update: \"" + std::string(key) + "\" is not a text");
    return value->get<QString>();
}

Json orNull(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

} // namespace community_post_json

CommunityPost CommunityPost::fromJson(const Json& json)
{
    CommunityPost post;
    post.id = community_post_json::requiredText(json, "id", "community post");
    const std::optional<QString> created = JsonRead::text(json, "created_at");
    const std::optional<Instant> at = created ? parseIsoLenient(*created, ZonelessAs::Local) : std::nullopt;
    post.createdAt = at.value_or(Clock::instance().now());
    post.raw = json;
    return post;
}

PulseUpdate PulseUpdate::fromJson(const Json& json)
{
    using community_post_json::optionalText;
    PulseUpdate update;
    update.messageId = community_post_json::requiredText(json, "message_id", "pulse update");
    update.roomId = community_post_json::requiredText(json, "room_id", "pulse update");
    update.roomName = optionalText(json, "room_name");
    update.sourceName = optionalText(json, "source_name").value_or(QStringLiteral("Source"));
    update.title = optionalText(json, "title").value_or(QStringLiteral("Update"));
    update.summary = optionalText(json, "summary");
    update.url = optionalText(json, "url");
    update.threadId = optionalText(json, "thread_id");
    update.replies = JsonRead::truncatedInteger(json, "replies").value_or(0);
    return update;
}

Json PulseUpdate::toJson() const
{
    using community_post_json::orNull;
    Json json = Json::object();
    json["message_id"] = messageId;
    json["room_id"] = roomId;
    json["room_name"] = orNull(roomName);
    json["source_name"] = sourceName;
    json["title"] = title;
    json["summary"] = orNull(summary);
    json["url"] = orNull(url);
    json["thread_id"] = orNull(threadId);
    json["replies"] = replies;
    return json;
}

} // namespace tolvik
