#include "models/community/community_post.h"

#include "models/common/record_json.h"
#include "support/fakes/fake_clock.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant communityTestTime(const char* text)
{
    return *parseIsoStrict(QString::fromUtf8(text));
}

Json communityTestPost(Json extra = Json::object())
{
    Json post{{"id", "p"}, {"user_id", "u"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        post[it.key()] = it.value();
    return post;
}

TEST(CommunityPost, AMinimalPostReadsWithItsDefaults)
{
    test::FakeClock clock(communityTestTime("2026-03-01T12:00:00Z"));
    const CommunityPost post = CommunityPost::fromJson(communityTestPost());
    EXPECT_EQ(post.postType, CommunityPostType::discussion);
    EXPECT_EQ(post.authoredBy, AuthoredBy::human);
    EXPECT_TRUE(post.title.isEmpty());
    EXPECT_TRUE(post.body.isEmpty());
    EXPECT_TRUE(post.tags.isEmpty());
    EXPECT_EQ(post.likeCount, 0);
    EXPECT_EQ(post.commentCount, 0);
    EXPECT_EQ(post.boostCount, 0);
    EXPECT_TRUE(post.isActive);
    EXPECT_FALSE(post.isLikedByMe);
    EXPECT_FALSE(post.bountyStatus);
    EXPECT_EQ(post.createdAt, clock.now());
    EXPECT_EQ(post.updatedAt, clock.now());

    EXPECT_THROW(CommunityPost::fromJson(Json::object()), RecordFormatError);
    EXPECT_THROW(CommunityPost::fromJson(Json{{"id", "p"}}), RecordFormatError);
}

TEST(CommunityPost, LenientAndStrictFieldsReadAsTheRecordSays)
{
    test::FakeClock clock(communityTestTime("2026-03-01T12:00:00Z"));
    const auto read = [](Json extra) { return CommunityPost::fromJson(communityTestPost(std::move(extra))); };
    EXPECT_EQ(read({{"post_type", "poll"}}).postType, CommunityPostType::discussion);
    EXPECT_EQ(read({{"post_type", "activity"}}).postType, CommunityPostType::activity);
    EXPECT_EQ(read({{"bounty_status", "archived"}}).bountyStatus, BountyStatus::open);
    EXPECT_EQ(read({{"bounty_status", "in_progress"}}).bountyStatus, BountyStatus::inProgress);
    EXPECT_FALSE(read({{"bounty_status", nullptr}}).bountyStatus);
    EXPECT_EQ(read({{"authored_by", "robot"}}).authoredBy, AuthoredBy::human);
    EXPECT_EQ(read({{"authored_by", "ai_pet"}}).authoredBy, AuthoredBy::aiPet);
    EXPECT_EQ(read({{"like_count", 4.9}}).likeCount, 4);

    const QMap<QString, qint64> costs{{QStringLiteral("time"), 2}, {QStringLiteral("credits"), 0}};
    EXPECT_EQ(read({{"input_costs", {{"time", 2.7}, {"credits", "x"}}}}).inputCosts, costs);
    EXPECT_TRUE(read({{"input_costs", Json::array({1, 2})}}).inputCosts.isEmpty());
    EXPECT_EQ(read({{"tags", Json::array({1, "a"})}}).tags, (QStringList{QStringLiteral("1"), QStringLiteral("a")}));
    EXPECT_TRUE(read({{"tags", "a"}}).tags.isEmpty());
    EXPECT_FALSE(read({{"bounty_deadline", "soon"}}).bountyDeadline);
    EXPECT_EQ(read({{"created_at", "soon"}}).createdAt, clock.now());

    // A present value of the wrong JSON type fails the whole post.
    for (const Json& wrong : {Json{{"title", 5}}, Json{{"like_count", "3"}}, Json{{"is_active", "yes"}},
                              Json{{"team_id", 7}}, Json{{"post_type", 1}}}) {
        EXPECT_THROW(read(wrong), RecordFormatError) << wrong.dump();
    }
}

TEST(CommunityPost, WritesAllKeysInOrderAndReadsBackTheSamePost)
{
    const Json full{{"id", "p1"},
                    {"user_id", "u1"},
                    {"post_type", "bounty"},
                    {"title", "Fix the build"},
                    {"body", "It is red"},
                    {"tags", Json::array({"ci", "help"})},
                    {"authored_by", "ai_pet"},
                    {"bounty_currency", "influence"},
                    {"bounty_amount", 10},
                    {"bounty_status", "claimed"},
                    {"bounty_claimer_id", "u2"},
                    {"bounty_deadline", "2026-04-01T09:00:00.123456Z"},
                    {"task_id", "t1"},
                    {"team_id", "acme"},
                    {"input_costs", {{"time", 3}}},
                    {"output_rewards", {{"knowledge", 5}}},
                    {"like_count", 2},
                    {"comment_count", 1},
                    {"boost_count", 4},
                    {"is_active", false},
                    {"created_at", "2026-02-01T10:00:00Z"},
                    {"updated_at", "2026-02-02T10:00:00Z"},
                    {"liked_by_me", true},
                    {"author_display_name", "Ada"},
                    {"author_avatar_url", "https://example.com/a.png"}};
    const CommunityPost post = CommunityPost::fromJson(full);
    const Json written = post.toJson();
    const std::vector<std::string> order{
        "id", "user_id", "post_type", "title", "body", "tags", "authored_by", "bounty_currency", "bounty_amount",
        "bounty_status", "bounty_claimer_id", "bounty_deadline", "mission_price_currency", "mission_price_amount",
        "mission_time_saved_minutes", "funding_goal_currency", "funding_goal_amount", "funding_current_amount",
        "funding_deadline", "task_id", "team_id", "input_costs", "output_rewards", "like_count", "comment_count",
        "boost_count", "is_active", "created_at", "updated_at", "liked_by_me", "author_display_name",
        "author_avatar_url"};
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, order);
    EXPECT_EQ(written["bounty_status"], "claimed");
    EXPECT_EQ(written["mission_price_amount"], nullptr);
    EXPECT_EQ(written["bounty_deadline"], "2026-04-01T09:00:00.123456Z");

    const CommunityPost back = CommunityPost::fromJson(written);
    EXPECT_EQ(back, post);
    EXPECT_EQ(qHash(back), qHash(post));
    // Equality covers what a card shows, not the timestamps.
    CommunityPost later = post;
    later.updatedAt = later.updatedAt.plusMicros(1);
    EXPECT_EQ(later, post);
    later.likeCount += 1;
    EXPECT_NE(later, post);
    // Every field survives, not only those equality looks at.
    EXPECT_EQ(back.toJson(), written);
    EXPECT_EQ(back.bountyDeadline, post.bountyDeadline);
    EXPECT_EQ(back.teamId, QStringLiteral("acme"));
}

TEST(CommunityPost, MoneyTextsBelongToTheirPostTypes)
{
    CommunityPost project = CommunityPost::fromJson(communityTestPost(
        {{"post_type", "project"}, {"funding_goal_currency", "knowledge"}, {"funding_goal_amount", 10},
         {"funding_current_amount", 25}}));
    EXPECT_DOUBLE_EQ(project.fundingProgress(), 2.5);
    EXPECT_EQ(project.fundingProgressDisplay(), QStringLiteral("25 / 10 KC"));
    project.fundingGoalAmount = 0;
    EXPECT_DOUBLE_EQ(project.fundingProgress(), 0.0);
    EXPECT_EQ(project.fundingProgressDisplay(), QStringLiteral("25 / 0 KC"));

    const auto bounty = [](Json extra) {
        extra["post_type"] = "bounty";
        return CommunityPost::fromJson(communityTestPost(std::move(extra)));
    };
    EXPECT_EQ(bounty({{"bounty_currency", "influence"}, {"bounty_amount", 10}}).bountyRewardDisplay(),
              QStringLiteral("10 I"));
    EXPECT_EQ(bounty({{"bounty_currency", "stars"}, {"bounty_amount", 10}}).bountyRewardDisplay(),
              QStringLiteral("10 stars"));
    EXPECT_FALSE(bounty({{"bounty_amount", 10}}).bountyRewardDisplay());
    const CommunityPost discussion =
        CommunityPost::fromJson(communityTestPost({{"bounty_currency", "influence"}, {"bounty_amount", 10}}));
    EXPECT_FALSE(discussion.bountyRewardDisplay());
    const CommunityPost mission = CommunityPost::fromJson(communityTestPost(
        {{"post_type", "mission"}, {"mission_price_currency", "time"}, {"mission_price_amount", 5}}));
    EXPECT_EQ(mission.missionPriceDisplay(), QStringLiteral("5 T"));
}

TEST(CommunityPost, TimeAgoTruncatesToTheLargestUnit)
{
    const Instant created = communityTestTime("2026-01-01T00:00:00Z");
    const std::vector<std::pair<qint64, const char*>> cases{
        {59, "just now"},           {60, "1m ago"},         {23 * 3600 + 59 * 60, "23h ago"},
        {30 * 86400, "30d ago"},    {31 * 86400, "1mo ago"}, {365 * 86400, "12mo ago"},
        {366 * 86400, "1y ago"},    {-3600, "just now"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(communityTimeAgo(created, created.plusMicros(seconds * 1000000)), QString::fromUtf8(text)) << seconds;

    test::FakeClock clock(created.plusMicros(qint64(90) * 1000000));
    const CommunityPost post = CommunityPost::fromJson(communityTestPost({{"created_at", "2026-01-01T00:00:00Z"}}));
    EXPECT_EQ(post.timeAgo(), QStringLiteral("1m ago"));
}

TEST(CommunityPost, EnumerationsNameTheirMembers)
{
    EXPECT_EQ(bountyStatusName(BountyStatus::inProgress), QStringLiteral("BountyStatus.inProgress"));
    EXPECT_EQ(communityPostTypeLabel(CommunityPostType::activity), QStringLiteral("Shipped"));
    EXPECT_EQ(communityPostTypeWire(CommunityPostType::activity), QStringLiteral("activity"));
    EXPECT_EQ(authoredByLabel(AuthoredBy::aiPet), QStringLiteral("AI Pet"));
    EXPECT_EQ(bountyStatusLabel(BountyStatus::inProgress), QStringLiteral("In Progress"));
}

TEST(CommunityComment, ReadsItsFieldsAndNeedsThePostId)
{
    test::FakeClock clock(communityTestTime("2026-03-01T12:00:00Z"));
    const Json json{{"id", "c"}, {"user_id", "u"}, {"post_id", "p"}, {"body", "Hi"}, {"like_count", 2}};
    const CommunityComment comment = CommunityComment::fromJson(json);
    EXPECT_EQ(comment.body, QStringLiteral("Hi"));
    EXPECT_FALSE(comment.isDeleted);
    EXPECT_FALSE(comment.parentCommentId);
    EXPECT_EQ(comment.createdAt, clock.now());

    Json missing = json;
    missing.erase("post_id");
    EXPECT_THROW(CommunityComment::fromJson(missing), RecordFormatError);
    for (const auto& [key, value] : std::vector<std::pair<const char*, Json>>{
             {"like_count", "2"}, {"author_avatar_url", 3}, {"is_deleted", "no"}, {"parent_comment_id", 1}}) {
        Json wrong = json;
        wrong[key] = value;
        EXPECT_THROW(CommunityComment::fromJson(wrong), RecordFormatError) << key;
    }
}

TEST(PulseUpdate, ReadsItsDefaultsAndNeedsTheRoom)
{
    const PulseUpdate update = PulseUpdate::fromJson(Json{{"message_id", "m"}, {"room_id", "r"}});
    EXPECT_EQ(update.sourceName, QStringLiteral("Source"));
    EXPECT_EQ(update.title, QStringLiteral("Update"));
    EXPECT_EQ(update.replies, 0);
    EXPECT_EQ(PulseUpdate::fromJson(update.toJson()), update);
    EXPECT_THROW(PulseUpdate::fromJson(Json{{"message_id", "m"}}), RecordFormatError);
}

} // namespace
} // namespace tolvik
