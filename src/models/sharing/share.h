#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tolvik {

// The message a room share posted and the grant it made.
struct RoomShareResult
{
    QString messageId;
    std::optional<QString> shareId;
};

// A grant or summary could not be read: a required key is missing, a value
// has the wrong JSON type, or a present expiry is not a date-time.
class ShareFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Wire values are the member names; fromString takes them exactly (case
// matters) and answers the default for anything else, absent included.
enum class ResourceType { Document, Task, Entity };
enum class TargetType { User, Team, Room, Email, Link, Public, Embed };
// Ordered by rank: view < comment < edit < manage.
enum class SharePermission { View, Comment, Edit, Manage };
// The part of a team a team grant reaches.
enum class TeamScope { Everyone, Members, Admins, Owners };

QString wireValue(ResourceType type);
QString wireValue(TargetType type);
QString wireValue(SharePermission permission);
QString wireValue(TeamScope scope);

ResourceType resourceTypeFromString(const std::optional<QString>& text); // default document
TargetType targetTypeFromString(const std::optional<QString>& text);     // default user
// "admin" is the backend's older word for manage.
SharePermission sharePermissionFromString(const std::optional<QString>& text); // default view
TeamScope teamScopeFromString(const std::optional<QString>& text);             // default members

// Who a grant is for, as the backend describes it for display.
struct ShareTargetInfo
{
    QString id;
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    std::optional<QString> email;
    std::optional<QString> name;
    std::optional<QString> kind;
    std::optional<QString> embedId;

    static ShareTargetInfo fromJson(const Json& json);
    bool operator==(const ShareTargetInfo&) const = default;
};

struct SharerInfo
{
    QString id;
    QString displayName = QStringLiteral("Unknown");
    std::optional<QString> avatarUrl;

    static SharerInfo fromJson(const Json& json);
    bool operator==(const SharerInfo&) const = default;
};

// One grant: a target may open a resource at a permission.
struct Share
{
    QString id;
    ResourceType resourceType = ResourceType::Document;
    QString resourceId;
    TargetType targetType = TargetType::User;
    std::optional<QString> targetId; // absent for link and public grants
    TeamScope targetScope = TeamScope::Members;
    SharePermission permission = SharePermission::View;
    std::optional<QString> linkToken;
    bool linkRequiresAuth = true;
    QString sharedBy;
    QString grantedVia = QStringLiteral("manual");
    std::optional<QString> message;
    std::optional<Instant> expiresAt;
    Instant createdAt; // the epoch when absent or unreadable
    std::optional<ShareTargetInfo> targetInfo;
    std::optional<SharerInfo> sharerInfo;
    std::optional<QString> inviteToken;
    std::optional<Json> resourceInfo; // the raw object
    std::optional<QString> inheritedFrom;
    std::optional<QString> inheritedFromTitle;

    // Throws ShareFormatError.
    static Share fromJson(const Json& json);
    // The 14 stored keys in their order; display extras are not written.
    Json toJson() const;
    // True without an expiry, else only while the expiry is still ahead.
    bool isActiveAt(Instant at) const;

    bool operator==(const Share& other) const;

    // Out of line: copying and destroying one was compiled again in every unit that did.
    Share();
    Share(const Share&);
    Share(Share&&) noexcept;
    Share& operator=(const Share&);
    Share& operator=(Share&&) noexcept;
    ~Share();
};

// A task's share with one of its groups.
struct GroupShare
{
    QString shareId;
    QString teamId;
    QString name;
    bool operator==(const GroupShare&) const = default;
};

// Never fails: non-lists are empty, elements without text ids are skipped.
QList<GroupShare> parseGroupShares(const Json& value);

// An item above a resource (parent task, goal, page) that an audience could also be given.
struct AboveItem
{
    ResourceType resourceType = ResourceType::Task;
    QString resourceId;
    QString title;
    QString role = QStringLiteral("task");
    bool hasDiscussion = false;

    static AboveItem fromJson(const Json& json);
    bool operator==(const AboveItem&) const = default;
};

enum class AccessSuggestionStatus { Asked, AlreadyAsked, AlreadyOpen, Shared };

// The answer to asking for access: what happened and who was asked.
struct AccessSuggestionResult
{
    AccessSuggestionStatus status = AccessSuggestionStatus::Asked;
    QStringList asked;

    static AccessSuggestionResult fromJson(const Json& json);
    bool operator==(const AccessSuggestionResult&) const = default;
};

// The link share of one resource.
struct LinkShareState
{
    bool enabled = false;
    std::optional<QString> linkToken;
    std::optional<SharePermission> permission;
    std::optional<bool> requiresAuth;

    static LinkShareState disabled() { return {}; }
    // Throws ShareFormatError when a present permission is not text.
    static LinkShareState fromJson(const Json& json);
    bool operator==(const LinkShareState&) const = default;
};

} // namespace tolvik
