#include "models/contacts/commendation.h"

#include "models/contacts/record_fields.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <stdexcept>

namespace tolvik {

namespace {

Json commendationOptionalJson(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

} // namespace

Commendation Commendation::fromJson(const Json& json)
{
    if (!json.is_object())
        throw std::invalid_argument("Commendation: not an object");
    constexpr const char* what = "Commendation";
    Commendation record;
    record.id = requiredRecordText(json, "id", what);
    record.targetUserId = requiredRecordText(json, "target_user_id", what);
    record.authorUserId = optionalRecordText(json, "author_user_id", what);
    record.rating = JsonRead::truncatedInteger(json, "rating").value_or(0);
    record.reviewText = optionalRecordText(json, "review_text", what);
    record.contextType = optionalRecordText(json, "context_type", what);
    record.contextId = optionalRecordText(json, "context_id", what);
    const std::optional<Instant> created = parseIsoStrict(requiredRecordText(json, "created_at", what));
    if (!created)
        throw std::invalid_argument("Commendation: \"created_at\" is not an ISO-8601 time");
    record.createdAt = *created;
    record.authorDisplayName = optionalRecordText(json, "author_display_name", what);
    record.authorAvatarUrl = optionalRecordText(json, "author_avatar_url", what);
    return record;
}

Json Commendation::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["target_user_id"] = targetUserId.toStdString();
    json["author_user_id"] = commendationOptionalJson(authorUserId);
    json["rating"] = rating;
    json["review_text"] = commendationOptionalJson(reviewText);
    json["context_type"] = commendationOptionalJson(contextType);
    json["context_id"] = commendationOptionalJson(contextId);
    json["created_at"] = formatWireTime(createdAt).toStdString();
    json["author_display_name"] = commendationOptionalJson(authorDisplayName);
    json["author_avatar_url"] = commendationOptionalJson(authorAvatarUrl);
    return json;
}

bool Commendation::operator==(const Commendation& other) const
{
    return id == other.id && targetUserId == other.targetUserId && authorUserId == other.authorUserId
           && rating == other.rating && reviewText == other.reviewText && contextId == other.contextId;
}

} // namespace tolvik
