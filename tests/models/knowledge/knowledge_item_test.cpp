#include "models/knowledge/knowledge_item.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

constexpr qint64 kMinute = 60LL * 1000000;

KnowledgeItem knowledgeItemSample()
{
    KnowledgeItem item;
    item.id = QStringLiteral("video_yt_abc");
    item.type = KnowledgeContentType::videos;
    item.title = QStringLiteral("Terminal tips");
    item.duration = QStringLiteral("3:07");
    item.tags = {QStringLiteral("video")};
    item.description = QStringLiteral("Tips.");
    return item;
}

TEST(KnowledgeItemTest, TimeAgoSteps)
{
    const Instant now = Instant::fromSeconds(1800000000);
    const struct
    {
        qint64 minutesBack;
        const char* expected;
    } cases[] = {
        {0, "0m ago"},           {59, "59m ago"},         {60, "1h ago"},       {23 * 60 + 59, "23h ago"},
        {24 * 60, "1d ago"},     {(6 * 24 + 23) * 60, "6d ago"}, {7 * 24 * 60, "1w ago"}, {13 * 24 * 60, "1w ago"},
        {20 * 24 * 60, "2w ago"}, {3650 * 24 * 60, "521w ago"},
    };
    for (const auto& c : cases) {
        KnowledgeItem item = knowledgeItemSample();
        item.publishedAt = now.plusMicros(-c.minutesBack * kMinute);
        EXPECT_EQ(item.timeAgo(now), QString::fromLatin1(c.expected)) << c.minutesBack;
    }
    KnowledgeItem undated = knowledgeItemSample();
    EXPECT_EQ(undated.timeAgo(now), QString());
}

TEST(KnowledgeItemTest, EqualityWatchesReactionsNotDescriptionsOrBookmarkCounts)
{
    const KnowledgeItem base = knowledgeItemSample();
    KnowledgeItem described = base;
    described.description = QStringLiteral("Other");
    described.imageUrl = QStringLiteral("https://img.example/x.jpg");
    described.bookmarkCount = 9;
    described.shareCount = 4;
    EXPECT_EQ(described, base);
    EXPECT_EQ(qHash(described), qHash(base));

    EXPECT_NE(base.copyWith({.isLikedByMe = true}), base);
    EXPECT_NE(base.copyWith({.likeCount = 1}), base);
    EXPECT_NE(base.copyWith({.isBookmarkedByMe = true}), base);
}

TEST(KnowledgeItemTest, CopyWithChangesOnlyWhatItIsGiven)
{
    const KnowledgeItem base = knowledgeItemSample();
    const KnowledgeItem same = base.copyWith({});
    EXPECT_EQ(same.description, base.description);
    EXPECT_EQ(same.duration, base.duration);
    EXPECT_EQ(same.tags, base.tags);

    const KnowledgeItem shortVideo = base.copyWith({.type = KnowledgeContentType::shorts});
    EXPECT_EQ(shortVideo.type, KnowledgeContentType::shorts);
    EXPECT_EQ(shortVideo.id, base.id);
    EXPECT_EQ(shortVideo.title, base.title);
    EXPECT_EQ(shortVideo.duration, base.duration);
    EXPECT_EQ(shortVideo.tags, base.tags);
}

TEST(KnowledgeItemTest, TypesKeepTheirOrderNamesAndLabels)
{
    EXPECT_EQ(static_cast<int>(KnowledgeContentType::flashcards), 9);
    EXPECT_EQ(knowledgeTypeName(KnowledgeContentType::shorts), QStringLiteral("shorts"));
    EXPECT_EQ(knowledgeTypeText(KnowledgeContentType::papers), QStringLiteral("KnowledgeContentType.papers"));
    EXPECT_EQ(knowledgeTypeLabel(KnowledgeContentType::all), QStringLiteral("All"));
    for (const KnowledgeContentType type : kKnowledgeContentTypes)
        EXPECT_EQ(knowledgeTypeNamed(knowledgeTypeName(type)), type);
    EXPECT_EQ(knowledgeTypeNamed(QStringLiteral("article")), std::nullopt);
}

} // namespace
} // namespace tolvik
