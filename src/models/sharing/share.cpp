#include "models/sharing/share.h"

#include "models/sharing/share_json_read.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <array>

namespace tolvik {

Share::Share() = default;
Share::Share(const Share&) = default;
Share::Share(Share&&) noexcept = default;
Share& Share::operator=(const Share&) = default;
Share& Share::operator=(Share&&) noexcept = default;
Share::~Share() = default;

namespace {

// Wire values in member order; fromString takes the first exact match.
constexpr std::array<const char*, 3> kShareResourceWire{"document", "task", "entity"};
constexpr std::array<const char*, 7> kShareTargetWire{"user", "team", "room", "email", "link", "public", "embed"};
constexpr std::array<const char*, 4> kSharePermissionWire{"view", "comment", "edit", "manage"};
constexpr std::array<const char*, 4> kShareScopeWire{"everyone", "members", "admins", "owners"};

template<typename E, std::size_t N>
E shareEnumFromWire(const std::array<const char*, N>& wire, const std::optional<QString>& text, E fallback)
{
    if (!text)
        return fallback;
    for (std::size_t i = 0; i < N; ++i) {
        if (*text == QLatin1String(wire[i]))
            return static_cast<E>(i);
    }
    return fallback;
}

void shareInsertOptional(Json& json, const char* key, const std::optional<QString>& value)
{
    json[key] = value ? Json(value->toStdString()) : Json(nullptr);
}

} // namespace

QString wireValue(ResourceType type)
{
    return QLatin1String(kShareResourceWire[static_cast<std::size_t>(type)]);
}

QString wireValue(TargetType type)
{
    return QLatin1String(kShareTargetWire[static_cast<std::size_t>(type)]);
}

QString wireValue(SharePermission permission)
{
    return QLatin1String(kSharePermissionWire[static_cast<std::size_t>(permission)]);
}

QString wireValue(TeamScope scope)
{
    return QLatin1String(kShareScopeWire[static_cast<std::size_t>(scope)]);
}

ResourceType resourceTypeFromString(const std::optional<QString>& text)
{
    return shareEnumFromWire(kShareResourceWire, text, ResourceType::Document);
}

TargetType targetTypeFromString(const std::optional<QString>& text)
{
    return shareEnumFromWire(kShareTargetWire, text, TargetType::User);
}

SharePermission sharePermissionFromString(const std::optional<QString>& text)
{
    if (text && *text == QLatin1String("admin"))
        return SharePermission::Manage;
    return shareEnumFromWire(kSharePermissionWire, text, SharePermission::View);
}

TeamScope teamScopeFromString(const std::optional<QString>& text)
{
    return shareEnumFromWire(kShareScopeWire, text, TeamScope::Members);
}

ShareTargetInfo ShareTargetInfo::fromJson(const Json& json)
{
    using namespace share_json;
    requireObject(json, "target_info");
    ShareTargetInfo info;
    info.id = requiredText(json, "id");
    info.displayName = optionalText(json, "display_name");
    info.avatarUrl = optionalText(json, "avatar_url");
    info.email = optionalText(json, "email");
    info.name = optionalText(json, "name");
    info.kind = optionalText(json, "kind");
    info.embedId = optionalText(json, "embed_id");
    return info;
}

SharerInfo SharerInfo::fromJson(const Json& json)
{
    using namespace share_json;
    requireObject(json, "sharer_info");
    SharerInfo info;
    info.id = requiredText(json, "id");
    info.displayName = optionalText(json, "display_name").value_or(QStringLiteral("Unknown"));
    info.avatarUrl = optionalText(json, "avatar_url");
    return info;
}

Share Share::fromJson(const Json& json)
{
    using namespace share_json;
    requireObject(json, "a grant");
    Share share;
    share.id = requiredText(json, "id");
    share.resourceType = resourceTypeFromString(requiredText(json, "resource_type"));
    share.resourceId = requiredText(json, "resource_id");
    share.targetType = targetTypeFromString(requiredText(json, "target_type"));
    share.targetId = optionalText(json, "target_id");
    share.targetScope = teamScopeFromString(optionalText(json, "target_scope"));
    share.permission = sharePermissionFromString(optionalText(json, "permission"));
    share.linkToken = optionalText(json, "link_token");
    share.linkRequiresAuth = optionalFlag(json, "link_requires_auth").value_or(true);
    share.sharedBy = optionalText(json, "shared_by").value_or(QString());
    share.grantedVia = optionalText(json, "granted_via").value_or(QStringLiteral("manual"));
    share.message = optionalText(json, "message");
    if (const std::optional<QString> expires = optionalText(json, "expires_at")) {
        share.expiresAt = parseIsoStrict(*expires);
        if (!share.expiresAt)
            throw ShareFormatError("expires_at: not an ISO-8601 date-time: " + expires->toStdString());
    }
    // An unreadable creation time is the epoch, not a failure.
    if (const std::optional<QString> created = JsonRead::text(json, "created_at"))
        share.createdAt = parseIsoLenient(*created).value_or(Instant());
    if (const Json* target = optionalObject(json, "target_info"))
        share.targetInfo = ShareTargetInfo::fromJson(*target);
    if (const Json* sharer = optionalObject(json, "sharer_info"))
        share.sharerInfo = SharerInfo::fromJson(*sharer);
    share.inviteToken = optionalText(json, "invite_token");
    if (const Json* resource = optionalObject(json, "resource_info"))
        share.resourceInfo = *resource;
    share.inheritedFrom = optionalText(json, "inherited_from");
    share.inheritedFromTitle = optionalText(json, "inherited_from_title");
    return share;
}

Json Share::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["resource_type"] = wireValue(resourceType).toStdString();
    json["target_type"] = wireValue(targetType).toStdString();
    json["resource_id"] = resourceId.toStdString();
    shareInsertOptional(json, "target_id", targetId);
    json["target_scope"] = wireValue(targetScope).toStdString();
    json["permission"] = wireValue(permission).toStdString();
    shareInsertOptional(json, "link_token", linkToken);
    json["link_requires_auth"] = linkRequiresAuth;
    json["shared_by"] = sharedBy.toStdString();
    json["granted_via"] = grantedVia.toStdString();
    shareInsertOptional(json, "message", message);
    json["expires_at"] = expiresAt ? Json(formatWireTime(*expiresAt).toStdString()) : Json(nullptr);
    json["created_at"] = formatWireTime(createdAt).toStdString();
    return json;
}

bool Share::isActiveAt(Instant at) const
{
    return !expiresAt || *expiresAt > at;
}

bool Share::operator==(const Share& other) const
{
    const bool sameResourceInfo = resourceInfo.has_value() == other.resourceInfo.has_value()
        && (!resourceInfo || jsonDeepEquals(*resourceInfo, *other.resourceInfo));
    return sameResourceInfo && id == other.id && resourceType == other.resourceType && resourceId == other.resourceId
        && targetType == other.targetType && targetId == other.targetId && targetScope == other.targetScope
        && permission == other.permission && linkToken == other.linkToken
        && linkRequiresAuth == other.linkRequiresAuth && sharedBy == other.sharedBy && grantedVia == other.grantedVia
        && message == other.message && expiresAt == other.expiresAt && createdAt == other.createdAt
        && targetInfo == other.targetInfo && sharerInfo == other.sharerInfo && inviteToken == other.inviteToken
        && inheritedFrom == other.inheritedFrom && inheritedFromTitle == other.inheritedFromTitle;
}

QList<GroupShare> parseGroupShares(const Json& value)
{
    QList<GroupShare> shares;
    if (!value.is_array())
        return shares;
    for (const Json& element : value) {
        const std::optional<QString> shareId = JsonRead::text(element, "share_id");
        const std::optional<QString> teamId = JsonRead::text(element, "team_id");
        if (!element.is_object() || !shareId || !teamId)
            continue;
        shares.append({*shareId, *teamId, JsonRead::text(element, "name").value_or(QString())});
    }
    return shares;
}

AboveItem AboveItem::fromJson(const Json& json)
{
    using namespace share_json;
    requireObject(json, "an item above");
    AboveItem item;
    item.resourceType = resourceTypeFromString(optionalText(json, "resource_type").value_or(QStringLiteral("task")));
    item.resourceId = optionalText(json, "resource_id").value_or(QString());
    item.title = optionalText(json, "title").value_or(QString());
    item.role = optionalText(json, "role").value_or(QStringLiteral("task"));
    item.hasDiscussion = optionalFlag(json, "has_discussion").value_or(false);
    return item;
}

AccessSuggestionResult AccessSuggestionResult::fromJson(const Json& json)
{
    AccessSuggestionResult result;
    const QString status = JsonRead::text(json, "status").value_or(QString());
    if (status == QLatin1String("already_asked"))
        result.status = AccessSuggestionStatus::AlreadyAsked;
    else if (status == QLatin1String("already_open"))
        result.status = AccessSuggestionStatus::AlreadyOpen;
    else if (status == QLatin1String("shared"))
        result.status = AccessSuggestionStatus::Shared;
    result.asked = JsonRead::stringList(json, "asked");
    return result;
}

LinkShareState LinkShareState::fromJson(const Json& json)
{
    using namespace share_json;
    requireObject(json, "a link share");
    LinkShareState state;
    state.enabled = optionalFlag(json, "enabled").value_or(false);
    state.linkToken = optionalText(json, "link_token");
    if (const std::optional<QString> permission = optionalText(json, "permission"))
        state.permission = sharePermissionFromString(*permission);
    state.requiresAuth = optionalFlag(json, "requires_auth");
    return state;
}

} // namespace tolvik
