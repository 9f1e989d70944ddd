#include "models/community/community_post.h"

#include "models/common/record_json.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

namespace tolvik {

CommunityPost CommunityPost::fromJson(const Json& json)
{
    CommunityPost post;
    post.id = record_json::requiredText(json, "id", "community post");
    const std::optional<QString> created = JsonRead::text(json, "created_at");
    const std::optional<Instant> at = created ? parseIsoLenient(*created, ZonelessAs::Local) : std::nullopt;
    post.createdAt = at.value_or(Clock::instance().now());
    post.raw = json;
    return post;
}

PulseUpdate PulseUpdate::fromJson(const Json& json)
{
    const auto optionalText = [&json](std::string_view key) {
        return record_json::optionalText(json, key, "pulse update");
    };
    PulseUpdate update;
    update.messageId = record_json::requiredText(json, "message_id", "pulse update");
    update.roomId = record_json::requiredText(json, "room_id", "pulse update");
    update.roomName = optionalText("room_name");
    update.sourceName = optionalText("source_name").value_or(QStringLiteral("Source"));
    update.title = optionalText("title").value_or(QStringLiteral("Update"));
    update.summary = optionalText("summary");
    update.url = optionalText("url");
    update.threadId = optionalText("thread_id");
    update.replies = JsonRead::truncatedInteger(json, "replies").value_or(0);
    return update;
}

Json PulseUpdate::toJson() const
{
    using record_json::textOrNull;
    Json json = Json::object();
    json["message_id"] = messageId;
    json["room_id"] = roomId;
    json["room_name"] = textOrNull(roomName);
    json["source_name"] = sourceName;
    json["title"] = title;
    json["summary"] = textOrNull(summary);
    json["url"] = textOrNull(url);
    json["thread_id"] = textOrNull(threadId);
    json["replies"] = replies;
    return json;
}

} // namespace tolvik
