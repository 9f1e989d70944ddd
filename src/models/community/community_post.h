#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

enum class CommunityPostType { discussion, bounty, mission, project, job, announcement, activity };
enum class BountyStatus { open, claimed, inProgress, submitted, completed, disputed };
enum class AuthoredBy { human, aiPet };

// Wire values, display labels and printed forms ("BountyStatus.inProgress") of the three
// enumerations. fromString gives the first member with that wire value, else the fallback
// (discussion, open, human).
QString communityPostTypeWire(CommunityPostType type);
QString communityPostTypeLabel(CommunityPostType type);
QString communityPostTypeName(CommunityPostType type);
CommunityPostType communityPostTypeFromString(const QString& text);
QString bountyStatusWire(BountyStatus status);
QString bountyStatusLabel(BountyStatus status);
QString bountyStatusName(BountyStatus status);
BountyStatus bountyStatusFromString(const QString& text);
QString authoredByWire(AuthoredBy author);
QString authoredByLabel(AuthoredBy author);
QString authoredByName(AuthoredBy author);
AuthoredBy authoredByFromString(const QString& text);

// "just now", "5m ago", "3h ago", "6d ago", "2mo ago", "1y ago": the age of `createdAt` at `now`.
QString communityTimeAgo(Instant createdAt, Instant now);

// One post of a workspace, group or the public feed. Amounts are whole numbers of the named
// currency. Equal by the fields a card shows (id, type, texts, tags, counts, bounty status, like
// mark, author name).
struct CommunityPost
{
    QString id;
    QString userId;
    CommunityPostType postType = CommunityPostType::discussion;
    QString title;
    QString body;
    QStringList tags;
    AuthoredBy authoredBy = AuthoredBy::human;
    std::optional<QString> bountyCurrency;
    std::optional<qint64> bountyAmount;
    std::optional<BountyStatus> bountyStatus;
    std::optional<QString> bountyClaimerId;
    std::optional<Instant> bountyDeadline;
    std::optional<QString> missionPriceCurrency;
    std::optional<qint64> missionPriceAmount;
    std::optional<qint64> missionTimeSavedMinutes;
    std::optional<QString> fundingGoalCurrency;
    std::optional<qint64> fundingGoalAmount;
    std::optional<qint64> fundingCurrentAmount;
    std::optional<Instant> fundingDeadline;
    std::optional<QString> taskId;
    std::optional<QString> teamId; // none: a public post
    QMap<QString, qint64> inputCosts;
    QMap<QString, qint64> outputRewards;
    qint64 likeCount = 0;
    qint64 commentCount = 0;
    qint64 boostCount = 0;
    bool isActive = true;
    Instant createdAt;
    Instant updatedAt;
    bool isLikedByMe = false;
    std::optional<QString> authorDisplayName;
    std::optional<QString> authorAvatarUrl;

    // Throws RecordFormatError without a text "id" or "user_id", or when a present value has
    // another JSON type than its field's; dates, tags and the two maps read leniently.
    static CommunityPost fromJson(const Json& json);
    // All 32 keys in their fixed order, absent values as null.
    Json toJson() const;

    // Only the fields a later answer or count may replace; each left out keeps its value.
    struct Changes
    {
        std::optional<QString> title;
        std::optional<QString> body;
        std::optional<QStringList> tags;
        std::optional<qint64> likeCount;
        std::optional<qint64> commentCount;
        std::optional<qint64> boostCount;
        std::optional<bool> isLikedByMe;
        std::optional<std::optional<QString>> authorDisplayName;
        std::optional<std::optional<QString>> authorAvatarUrl;
    };
    CommunityPost copyWith(const Changes& changes) const;

    // Current over goal for a project with a goal that is not 0 (not clamped), else 0.
    double fundingProgress() const;
    // "3 / 10 KC" for a project with a goal currency and amount.
    std::optional<QString> fundingProgressDisplay() const;
    // "5 T" for a mission with a price currency and amount.
    std::optional<QString> missionPriceDisplay() const;
    // "10 I" for a bounty with a currency and amount.
    std::optional<QString> bountyRewardDisplay() const;
    QString timeAgo() const;
    QString timeAgo(Instant now) const;

    bool operator==(const CommunityPost& other) const;
};

// One comment of a post.
struct CommunityComment
{
    QString id;
    QString userId;
    std::optional<QString> parentCommentId; // none: a top-level comment
    QString body;
    bool isDeleted = false;
    Instant createdAt;
    Instant updatedAt;
    std::optional<QString> authorDisplayName;

    // Throws RecordFormatError without a text "id", "user_id" or "post_id", or for a wrong type
    // of any read key.
    static CommunityComment fromJson(const Json& json);
    QString timeAgo() const;

    bool operator==(const CommunityComment& other) const
    {
        return id == other.id && isDeleted == other.isDeleted && body == other.body;
    }
};

// An update pulled into Pulse from a room or an outside source.
struct PulseUpdate
{
    QString messageId;
    QString roomId;
    std::optional<QString> roomName;
    QString sourceName = QStringLiteral("Source");
    QString title = QStringLiteral("Update");
    std::optional<QString> summary;
    std::optional<QString> url;
    std::optional<QString> threadId;
    qint64 replies = 0;

    // Throws RecordFormatError when "message_id" or "room_id" is missing or not a text.
    static PulseUpdate fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const PulseUpdate&) const = default;
};

// Hashes over the fields each record's equality covers.
size_t qHash(const CommunityPost& post, size_t seed = 0);
size_t qHash(const CommunityComment& comment, size_t seed = 0);
size_t qHash(const PulseUpdate& update, size_t seed = 0);

} // namespace tolvik
