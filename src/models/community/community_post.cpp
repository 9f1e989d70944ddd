#include "models/community/community_post.h"

#include "models/common/record_json.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QHashFunctions>

#include <array>

namespace tolvik {

namespace {

struct CommunityEnumRow
{
    const char* wire;
    const char* label;
    const char* name;
};

constexpr std::array<CommunityEnumRow, 7> communityPostTypeRows{{
    {"discussion", "Discussion", "discussion"},
    {"bounty", "Bounty", "bounty"},
    {"mission", "Mission", "mission"},
    {"project", "Project", "project"},
    {"job", "Job", "job"},
    {"announcement", "Announcement", "announcement"},
    {"activity", "Shipped", "activity"},
}};

constexpr std::array<CommunityEnumRow, 6> bountyStatusRows{{
    {"open", "Open", "open"},
    {"claimed", "Claimed", "claimed"},
    {"in_progress", "In Progress", "inProgress"},
    {"submitted", "Submitted", "submitted"},
    {"completed", "Completed", "completed"},
    {"disputed", "Disputed", "disputed"},
}};

constexpr std::array<CommunityEnumRow, 2> authoredByRows{{
    {"human", "Human", "human"},
    {"ai_pet", "AI Pet", "aiPet"},
}};

template <typename E, std::size_t N>
E communityEnumFrom(const std::array<CommunityEnumRow, N>& rows, const QString& text, E fallback)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(rows[i].wire))
            return static_cast<E>(i);
    }
    return fallback;
}

template <std::size_t N>
const CommunityEnumRow& communityEnumRow(const std::array<CommunityEnumRow, N>& rows, int index)
{
    return rows[static_cast<std::size_t>(index)];
}

const char* const communityPostRecord = "community post";

// Dates read from any value's text form; none when it does not parse.
std::optional<Instant> communityDate(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    return value ? parseIsoLenient(displayText(*value), ZonelessAs::Local) : std::nullopt;
}

// An object's values as whole numbers (other numbers truncated, anything else 0); any other
// value gives the empty map.
QMap<QString, qint64> communityIntMap(const Json& json, std::string_view key)
{
    QMap<QString, qint64> out;
    const Json* value = JsonRead::field(json, key);
    if (!value || !value->is_object())
        return out;
    for (auto it = value->begin(); it != value->end(); ++it)
        out.insert(QString::fromStdString(it.key()), JsonRead::truncatedInteger(it.value()).value_or(0));
    return out;
}

Json communityIntMapJson(const QMap<QString, qint64>& map)
{
    Json out = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out[it.key().toStdString()] = it.value();
    return out;
}

template <typename T>
Json communityOrNull(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json communityDateOrNull(const std::optional<Instant>& value)
{
    return value ? Json(formatWireTime(*value)) : Json(nullptr);
}

// The one reading of the process clock: records parse and age against it.
Instant communityNow()
{
    return Clock::instance().now();
}

QString communityCurrencySymbol(const QString& key)
{
    static const QMap<QString, QString> symbols{
        {QStringLiteral("time"), QStringLiteral("T")},           {QStringLiteral("knowledge"), QStringLiteral("KC")},
        {QStringLiteral("gratification"), QStringLiteral("G")},  {QStringLiteral("credits"), QStringLiteral("Credits")},
        {QStringLiteral("tokens"), QStringLiteral("Tokens")},    {QStringLiteral("influence"), QStringLiteral("I")},
    };
    return symbols.value(key, key);
}

std::optional<QString> communityAmountDisplay(const std::optional<QString>& currency, const std::optional<qint64>& amount)
{
    if (!currency || !amount)
        return std::nullopt;
    return QString::number(*amount) + QLatin1Char(' ') + communityCurrencySymbol(*currency);
}

} // namespace

QString communityPostTypeWire(CommunityPostType type)
{
    return QLatin1String(communityEnumRow(communityPostTypeRows, int(type)).wire);
}
QString communityPostTypeLabel(CommunityPostType type)
{
    return QLatin1String(communityEnumRow(communityPostTypeRows, int(type)).label);
}
QString communityPostTypeName(CommunityPostType type)
{
    return QStringLiteral("CommunityPostType.") + QLatin1String(communityEnumRow(communityPostTypeRows, int(type)).name);
}
CommunityPostType communityPostTypeFromString(const QString& text)
{
    return communityEnumFrom(communityPostTypeRows, text, CommunityPostType::discussion);
}
QString bountyStatusWire(BountyStatus status)
{
    return QLatin1String(communityEnumRow(bountyStatusRows, int(status)).wire);
}
QString bountyStatusLabel(BountyStatus status)
{
    return QLatin1String(communityEnumRow(bountyStatusRows, int(status)).label);
}
QString bountyStatusName(BountyStatus status)
{
    return QStringLiteral("BountyStatus.") + QLatin1String(communityEnumRow(bountyStatusRows, int(status)).name);
}
BountyStatus bountyStatusFromString(const QString& text)
{
    return communityEnumFrom(bountyStatusRows, text, BountyStatus::open);
}
QString authoredByWire(AuthoredBy author)
{
    return QLatin1String(communityEnumRow(authoredByRows, int(author)).wire);
}
QString authoredByLabel(AuthoredBy author)
{
    return QLatin1String(communityEnumRow(authoredByRows, int(author)).label);
}
QString authoredByName(AuthoredBy author)
{
    return QStringLiteral("AuthoredBy.") + QLatin1String(communityEnumRow(authoredByRows, int(author)).name);
}
AuthoredBy authoredByFromString(const QString& text)
{
    return communityEnumFrom(authoredByRows, text, AuthoredBy::human);
}

QString communityTimeAgo(Instant createdAt, Instant now)
{
    const qint64 seconds = now.microsSince(createdAt) / 1000000;
    const qint64 days = seconds / 86400;
    if (days > 365)
        return QString::number(days / 365) + QStringLiteral("y ago");
    if (days > 30)
        return QString::number(days / 30) + QStringLiteral("mo ago");
    if (days > 0)
        return QString::number(days) + QStringLiteral("d ago");
    const qint64 hours = seconds / 3600;
    if (hours > 0)
        return QString::number(hours) + QStringLiteral("h ago");
    const qint64 minutes = seconds / 60;
    if (minutes < 1)
        return QStringLiteral("just now");
    return QString::number(minutes) + QStringLiteral("m ago");
}

CommunityPost CommunityPost::fromJson(const Json& json)
{
    using namespace record_json;
    const auto text = [&json](std::string_view key) { return optionalText(json, key, communityPostRecord); };
    const Instant now = communityNow();
    CommunityPost post;
    post.id = requiredText(json, "id", communityPostRecord);
    post.userId = requiredText(json, "user_id", communityPostRecord);
    if (const std::optional<QString> type = text("post_type"))
        post.postType = communityPostTypeFromString(*type);
    post.title = text("title").value_or(QString());
    post.body = text("body").value_or(QString());
    if (const Json* tags = JsonRead::field(json, "tags"); tags && tags->is_array()) {
        for (const Json& tag : *tags)
            post.tags.append(displayText(tag));
    }
    if (const std::optional<QString> author = text("authored_by"))
        post.authoredBy = authoredByFromString(*author);
    post.bountyCurrency = text("bounty_currency");
    post.bountyAmount = optionalWholeNumber(json, "bounty_amount");
    if (const std::optional<QString> status = text("bounty_status"))
        post.bountyStatus = bountyStatusFromString(*status);
    post.bountyClaimerId = text("bounty_claimer_id");
    post.bountyDeadline = communityDate(json, "bounty_deadline");
    post.missionPriceCurrency = text("mission_price_currency");
    post.missionPriceAmount = optionalWholeNumber(json, "mission_price_amount");
    post.missionTimeSavedMinutes = optionalWholeNumber(json, "mission_time_saved_minutes");
    post.fundingGoalCurrency = text("funding_goal_currency");
    post.fundingGoalAmount = optionalWholeNumber(json, "funding_goal_amount");
    post.fundingCurrentAmount = optionalWholeNumber(json, "funding_current_amount");
    post.fundingDeadline = communityDate(json, "funding_deadline");
    post.taskId = text("task_id");
    post.teamId = text("team_id");
    post.inputCosts = communityIntMap(json, "input_costs");
    post.outputRewards = communityIntMap(json, "output_rewards");
    post.likeCount = wholeNumber(json, "like_count");
    post.commentCount = wholeNumber(json, "comment_count");
    post.boostCount = wholeNumber(json, "boost_count");
    post.isActive = flagOr(json, "is_active", true);
    post.createdAt = communityDate(json, "created_at").value_or(now);
    post.updatedAt = communityDate(json, "updated_at").value_or(now);
    post.isLikedByMe = flagOr(json, "liked_by_me", false);
    post.authorDisplayName = text("author_display_name");
    post.authorAvatarUrl = text("author_avatar_url");
    return post;
}

Json CommunityPost::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["user_id"] = userId;
    json["post_type"] = communityPostTypeWire(postType);
    json["title"] = title;
    json["body"] = body;
    json["tags"] = record_json::textList(tags);
    json["authored_by"] = authoredByWire(authoredBy);
    json["bounty_currency"] = communityOrNull(bountyCurrency);
    json["bounty_amount"] = communityOrNull(bountyAmount);
    json["bounty_status"] = bountyStatus ? Json(bountyStatusWire(*bountyStatus)) : Json(nullptr);
    json["bounty_claimer_id"] = communityOrNull(bountyClaimerId);
    json["bounty_deadline"] = communityDateOrNull(bountyDeadline);
    json["mission_price_currency"] = communityOrNull(missionPriceCurrency);
    json["mission_price_amount"] = communityOrNull(missionPriceAmount);
    json["mission_time_saved_minutes"] = communityOrNull(missionTimeSavedMinutes);
    json["funding_goal_currency"] = communityOrNull(fundingGoalCurrency);
    json["funding_goal_amount"] = communityOrNull(fundingGoalAmount);
    json["funding_current_amount"] = communityOrNull(fundingCurrentAmount);
    json["funding_deadline"] = communityDateOrNull(fundingDeadline);
    json["task_id"] = communityOrNull(taskId);
    json["team_id"] = communityOrNull(teamId);
    json["input_costs"] = communityIntMapJson(inputCosts);
    json["output_rewards"] = communityIntMapJson(outputRewards);
    json["like_count"] = likeCount;
    json["comment_count"] = commentCount;
    json["boost_count"] = boostCount;
    json["is_active"] = isActive;
    json["created_at"] = formatWireTime(createdAt);
    json["updated_at"] = formatWireTime(updatedAt);
    json["liked_by_me"] = isLikedByMe;
    json["author_display_name"] = communityOrNull(authorDisplayName);
    json["author_avatar_url"] = communityOrNull(authorAvatarUrl);
    return json;
}

CommunityPost CommunityPost::copyWith(const Changes& changes) const
{
    CommunityPost copy = *this;
    if (changes.title)
        copy.title = *changes.title;
    if (changes.body)
        copy.body = *changes.body;
    if (changes.tags)
        copy.tags = *changes.tags;
    if (changes.likeCount)
        copy.likeCount = *changes.likeCount;
    if (changes.commentCount)
        copy.commentCount = *changes.commentCount;
    if (changes.boostCount)
        copy.boostCount = *changes.boostCount;
    if (changes.isLikedByMe)
        copy.isLikedByMe = *changes.isLikedByMe;
    if (changes.authorDisplayName)
        copy.authorDisplayName = *changes.authorDisplayName;
    if (changes.authorAvatarUrl)
        copy.authorAvatarUrl = *changes.authorAvatarUrl;
    return copy;
}

double CommunityPost::fundingProgress() const
{
    if (postType != CommunityPostType::project || !fundingGoalAmount || *fundingGoalAmount == 0)
        return 0.0;
    return double(fundingCurrentAmount.value_or(0)) / double(*fundingGoalAmount);
}

std::optional<QString> CommunityPost::fundingProgressDisplay() const
{
    if (postType != CommunityPostType::project || !fundingGoalCurrency || !fundingGoalAmount)
        return std::nullopt;
    return QString::number(fundingCurrentAmount.value_or(0)) + QStringLiteral(" / ") +
           *communityAmountDisplay(fundingGoalCurrency, fundingGoalAmount);
}

std::optional<QString> CommunityPost::missionPriceDisplay() const
{
    if (postType != CommunityPostType::mission)
        return std::nullopt;
    return communityAmountDisplay(missionPriceCurrency, missionPriceAmount);
}

std::optional<QString> CommunityPost::bountyRewardDisplay() const
{
    if (postType != CommunityPostType::bounty)
        return std::nullopt;
    return communityAmountDisplay(bountyCurrency, bountyAmount);
}

QString CommunityPost::timeAgo() const
{
    return timeAgo(communityNow());
}

QString CommunityPost::timeAgo(Instant now) const
{
    return communityTimeAgo(createdAt, now);
}

bool CommunityPost::operator==(const CommunityPost& other) const
{
    return id == other.id && postType == other.postType && title == other.title && body == other.body &&
           tags == other.tags && likeCount == other.likeCount && commentCount == other.commentCount &&
           boostCount == other.boostCount && bountyStatus == other.bountyStatus &&
           isLikedByMe == other.isLikedByMe && authorDisplayName == other.authorDisplayName;
}

CommunityComment CommunityComment::fromJson(const Json& json)
{
    using namespace record_json;
    const char* const record = "community comment";
    const Instant now = communityNow();
    CommunityComment comment;
    comment.id = requiredText(json, "id", record);
    comment.userId = requiredText(json, "user_id", record);
    (void)requiredText(json, "post_id", record);
    comment.parentCommentId = optionalText(json, "parent_comment_id", record);
    comment.body = optionalText(json, "body", record).value_or(QString());
    comment.isDeleted = flagOr(json, "is_deleted", false);
    comment.createdAt = communityDate(json, "created_at").value_or(now);
    comment.updatedAt = communityDate(json, "updated_at").value_or(now);
    comment.authorDisplayName = optionalText(json, "author_display_name", record);
    (void)optionalDecimal(json, "like_count");
    (void)optionalText(json, "author_avatar_url", record);
    return comment;
}

QString CommunityComment::timeAgo() const
{
    return communityTimeAgo(createdAt, communityNow());
}

size_t qHash(const CommunityPost& post, size_t seed)
{
    const std::optional<QString>& author = post.authorDisplayName;
    return qHashMulti(seed, post.id, int(post.postType), post.title, post.body, post.tags, post.likeCount,
                      post.commentCount, post.boostCount, post.bountyStatus ? int(*post.bountyStatus) + 1 : 0,
                      post.isLikedByMe, author.value_or(QString()), author.has_value());
}

size_t qHash(const CommunityComment& comment, size_t seed)
{
    return qHashMulti(seed, comment.id, comment.isDeleted, comment.body);
}

size_t qHash(const PulseUpdate& update, size_t seed)
{
    const auto text = [](const std::optional<QString>& value) { return value.value_or(QString()); };
    return qHashMulti(seed, update.messageId, update.roomId, text(update.roomName), update.sourceName, update.title,
                      text(update.summary), text(update.url), text(update.threadId), update.replies);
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
